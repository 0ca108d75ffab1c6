// The marker kinds as people pick them, a group to a choice: the Markers menu's items and the
// Events window's kind boxes. Damaged frames, sequence gaps, the device lost and back, start and
// end, bookmarks, alarms (the kinds of PlaybackMarkers, as the session's playback holds them).
#pragma once

#include <QtGlobal>
#include <cstdint>

#include "session/recording_playback.h"

struct MarkerGroup {
    const char* name;     // the menu's item (context "TransportBar")
    const char* boxName;  // the Events window's box, with its mnemonic (context "EventsWindow")
    uint32_t kinds;       // PlaybackMarkers bits
    int counted;          // the kind whose count the menu's item shows; -1: none
};

inline constexpr MarkerGroup kMarkerGroups[] = {
    {QT_TRANSLATE_NOOP("TransportBar", "Damaged frames"),
     QT_TRANSLATE_NOOP("EventsWindow", "&Damaged frames"), MarkerBit(kMarkerDamaged),
     kMarkerDamaged},
    {QT_TRANSLATE_NOOP("TransportBar", "Sequence gaps"),
     QT_TRANSLATE_NOOP("EventsWindow", "&Sequence gaps"), MarkerBit(kMarkerGap), kMarkerGap},
    {QT_TRANSLATE_NOOP("TransportBar", "Device lost and back"),
     QT_TRANSLATE_NOOP("EventsWindow", "Device &lost and back"),
     MarkerBit(kMarkerLost) | MarkerBit(kMarkerReconnected), kMarkerLost},
    {QT_TRANSLATE_NOOP("TransportBar", "Start and end"),
     QT_TRANSLATE_NOOP("EventsWindow", "Start and &end"),
     MarkerBit(kMarkerStart) | MarkerBit(kMarkerEnd), -1},
    {QT_TRANSLATE_NOOP("TransportBar", "Bookmarks"),
     QT_TRANSLATE_NOOP("EventsWindow", "&Bookmarks"), MarkerBit(kMarkerBookmark), kMarkerBookmark},
    {QT_TRANSLATE_NOOP("TransportBar", "Alarms"), QT_TRANSLATE_NOOP("EventsWindow", "&Alarms"),
     MarkerBit(kMarkerWarning) | MarkerBit(kMarkerCritical), -1},
};
