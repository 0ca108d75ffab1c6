// A list whose entries are moments of a recording: a click or Enter on an entry seeks the
// playback there. Enter is taken by the list, so it neither edits nor reaches the dialog's
// default button. With no recording playing a pick does nothing: the live stream goes on.
// Window's thread only.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

class QAbstractItemView;
class QLabel;
class QWidget;
class RecordingPlayback;

// Seeks `playback` to the event at `timeNs` (the recording's clock). The words that say why it
// did not, for an event before the recording's start or past its end; empty when it seeked or
// no recording plays.
QString SeekToEvent(RecordingPlayback& playback, int64_t timeNs);

// Calls `pick(row)` when a row of `view` is clicked, or Enter is pressed on the current one.
void OnRowPicked(QAbstractItemView* view, std::function<void(int row)> pick);

// A line under a list for what a pick could not do; hidden while it has nothing to say.
QLabel* NewSeekNote(QWidget* parent);
void ShowSeekNote(QLabel* note, const QString& text);
