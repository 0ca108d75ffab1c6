// The transport bar under the dashboard picture while a recording plays: step back,
// play/pause, step forward, the speed (0.1x to 16x, or as fast as possible), loop, which
// markers to show and stop at (and, under them, the markers of those kinds in time order: a
// click on one seeks there), Back to Live, and the slider (ui/playback_slider.h). It is a
// view of the session's playback (session/recording_playback.h) and follows its signals.
//
// Its keys work anywhere in the dashboard window while it is shown: Space plays or pauses,
// Left/Right step one frame, Shift+Left/Right jump 10 s, Ctrl+Left/Right (also [ and ]) go
// to the previous/next marker of the shown kinds, Home/End to the start/end, M adds a
// bookmark (asking for an optional name), I and O set the start and end of the range to
// export.
//
// Window's thread only; the session outlives the bar. Its controls take no focus, so the
// keys always reach the window.
#pragma once

#include <QWidget>
#include <cstdint>
#include <vector>

class LinkSession;
class PlaybackSlider;
class QCheckBox;
class QComboBox;
class QMenu;
class QPushButton;
class QToolButton;

class TransportBar : public QWidget {
    Q_OBJECT

  public:
    static constexpr int64_t kJumpNs = 10'000'000'000;

    TransportBar(LinkSession& session, QWidget* parent);

    // The marker kinds shown on the slider and visited by the marker keys (PlaybackMarkers
    // bits); all by default.
    uint32_t shownKinds() const { return m_kinds; }
    void SetShownKinds(uint32_t kinds);

    // M: a bookmark at the position, with the name the user gives (Cancel: none).
    void AddBookmark();

    // The Markers menu lists this many markers at most; View > Events lists them all.
    static constexpr int kMenuMarkers = 40;

  signals:
    // A marker picked in the menu could not be sought to; `why` in words.
    void seekRefused(const QString& why);

  public:
    // The controls, for the tests.
    QToolButton* playButton() const { return m_play; }
    QToolButton* stepBackButton() const { return m_stepBack; }
    QToolButton* stepForwardButton() const { return m_stepForward; }
    QComboBox* speedBox() const { return m_speed; }
    QCheckBox* loopBox() const { return m_loop; }
    QToolButton* markersButton() const { return m_markersButton; }
    QPushButton* liveButton() const { return m_live; }
    PlaybackSlider* slider() const { return m_slider; }

  private:
    void AddKeys();
    void FollowState();
    void FollowMarkers();
    void FollowRange();
    void Moved();
    // The markers of the shown kinds under the menu's choices, as the menu opens.
    void ListMarkers();

    LinkSession& m_session;
    uint32_t m_kinds;
    QToolButton* m_stepBack = nullptr;
    QToolButton* m_play = nullptr;
    QToolButton* m_stepForward = nullptr;
    QComboBox* m_speed = nullptr;
    QCheckBox* m_loop = nullptr;
    QToolButton* m_markersButton = nullptr;
    QMenu* m_markersMenu = nullptr;
    std::vector<QAction*> m_kindItems;  // the menu's choices of kinds
    QPushButton* m_live = nullptr;
    PlaybackSlider* m_slider = nullptr;
};
