#include "ui/transport_bar.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <algorithm>
#include <cerrno>
#include <cmath>

#include "base/diag.h"
#include "session/link_session.h"
#include "session/playback_status.h"
#include "session/recording_playback.h"
#include "ui/boxes.h"
#include "ui/event_seek.h"
#include "ui/marker_groups.h"
#include "ui/playback_slider.h"

namespace {

// The box of a bookmark the marks file did not take; it stays on the slider all the same.
void ShowBookmarkNotSaved(int error, const std::string& marksPath) {
    const QString path = QString::fromStdString(marksPath);
    if (error == EFBIG) {
        ShowMessage(TransportBar::tr("The bookmark is kept until the recording closes, but could "
                                     "not be saved in %1: %2.")
                        .arg(path, QString::fromStdString(MarksFailureText(error))));
        return;
    }
    ShowError(error, TransportBar::tr("The bookmark is kept until the recording closes, but "
                                      "could not be saved in %1")
                         .arg(path));
}

enum class Glyph { kStepBack, kPlay, kPause, kStepForward };

// The transport's glyphs in the window's text colour, drawn for the screen's pixels at 1x and
// 2x: the platform's media icons are dark grey in most styles and vanish on the dashboard's
// black.
QIcon GlyphIcon(Glyph glyph, const QColor& color) {
    QIcon icon;
    for (const int ratio : {1, 2}) {
        // At ratio 2 the pixmap has 32x32 pixels but is still drawn in 16x16 units, so the
        // coordinates below serve both sizes.
        QPixmap pixmap(16 * ratio, 16 * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        const auto triangle = [&painter](double left, double right) {
            const QPointF points[] = {{left, 3}, {right, 8}, {left, 13}};
            painter.drawPolygon(points, 3);
        };
        switch (glyph) {
            case Glyph::kPlay:
                triangle(4, 13);
                break;
            case Glyph::kPause:
                painter.drawRect(QRectF(4, 3, 3, 10));
                painter.drawRect(QRectF(9, 3, 3, 10));
                break;
            case Glyph::kStepForward:
                triangle(3, 11);
                painter.drawRect(QRectF(11, 3, 2, 10));
                break;
            case Glyph::kStepBack:
                painter.drawRect(QRectF(3, 3, 2, 10));
                {
                    const QPointF points[] = {{13, 3}, {5, 8}, {13, 13}};
                    painter.drawPolygon(points, 3);
                }
                break;
        }
        // The painter has to let go of the pixmap before the icon takes it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QToolButton* NewButton(QWidget* parent, Glyph glyph, const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setIcon(GlyphIcon(glyph, parent->palette().color(QPalette::WindowText)));
    button->setToolTip(tip);
    // A click on the button leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    return button;
}

}  // namespace

TransportBar::TransportBar(LinkSession& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_kinds(kAllMarkerKinds) {
    // As wide as the window gives it: it never widens the window beyond the picture.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setAutoFillBackground(true);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(4, 0, 4, 2);
    rows->setSpacing(0);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    rows->addLayout(buttons);

    m_stepBack = NewButton(this, Glyph::kStepBack, tr("One frame back (Left)"));
    m_play = NewButton(this, Glyph::kPlay, tr("Play or pause (Space)"));
    m_stepForward = NewButton(this, Glyph::kStepForward, tr("One frame on (Right)"));
    buttons->addWidget(m_stepBack);
    buttons->addWidget(m_play);
    buttons->addWidget(m_stepForward);

    m_speed = new QComboBox(this);
    m_speed->setFocusPolicy(Qt::NoFocus);
    m_speed->setToolTip(tr("Speed"));
    for (double speed : RecordingPlayback::kSpeeds) {
        const QString text = speed == CapturePlayer::kFastest
                                 ? tr("as fast as possible")
                                 : QString::fromStdString(PlaybackSpeedText(speed));
        m_speed->addItem(text, speed);
    }
    buttons->addWidget(m_speed);

    m_loop = new QCheckBox(tr("Loop"), this);
    m_loop->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(m_loop);

    m_markersButton = new QToolButton(this);
    m_markersButton->setText(tr("Markers \u25BE"));
    m_markersButton->setToolTip(tr("Markers shown and visited (Ctrl+Left/Right, [ and ])"));
    m_markersButton->setFocusPolicy(Qt::NoFocus);
    m_markersButton->setPopupMode(QToolButton::InstantPopup);
    m_markersMenu = new QMenu(m_markersButton);
    for (const MarkerGroup& group : kMarkerGroups) {
        QAction* item = m_markersMenu->addAction(tr(group.name));
        item->setCheckable(true);
        item->setChecked(true);
        item->setData(group.kinds);
        m_kindItems.push_back(item);
        connect(item, &QAction::toggled, this, [this, kinds = group.kinds](bool on) {
            SetShownKinds(on ? m_kinds | kinds : m_kinds & ~kinds);
        });
    }
    m_markersButton->setMenu(m_markersMenu);
    connect(m_markersMenu, &QMenu::aboutToShow, this, [this] { ListMarkers(); });
    buttons->addWidget(m_markersButton);
    buttons->addStretch(1);

    m_live = new QPushButton(tr("Back to Live"), this);
    m_live->setFocusPolicy(Qt::NoFocus);
    m_live->setToolTip(tr("Stop playing and reopen the port"));
    buttons->addWidget(m_live);

    m_slider = new PlaybackSlider(this);
    rows->addWidget(m_slider);

    RecordingPlayback& playback = m_session.playback();
    connect(m_play, &QToolButton::clicked, this, [&playback] { playback.TogglePlay(); });
    connect(m_stepBack, &QToolButton::clicked, this, [&playback] { playback.StepBack(); });
    connect(m_stepForward, &QToolButton::clicked, this, [&playback] { playback.StepForward(); });
    connect(m_speed, &QComboBox::activated, this, [this, &playback](int index) {
        playback.SetSpeed(m_speed->itemData(index).toDouble());
    });
    connect(m_loop, &QCheckBox::toggled, this, [&playback](bool on) { playback.SetLoop(on); });
    connect(m_live, &QPushButton::clicked, this, [this] { m_session.BackToLive(); });
    m_slider->SetSeekHandler([&playback](int64_t timeNs) { playback.SeekTo(timeNs); });
    m_slider->SetRangeHandler(
        [&playback](int64_t fromNs, int64_t toNs) { playback.SetRange(fromNs, toNs); });

    connect(&playback, &RecordingPlayback::stateChanged, this, [this] { FollowState(); });
    connect(&playback, &RecordingPlayback::moved, this, [this] { Moved(); });
    connect(&playback, &RecordingPlayback::marksChanged, this, [this] { FollowMarkers(); });
    connect(&playback, &RecordingPlayback::rangeChanged, this, [this] { FollowRange(); });
    AddKeys();
    FollowState();
    FollowMarkers();
    FollowRange();
}

void TransportBar::AddKeys() {
    RecordingPlayback& playback = m_session.playback();
    // With the window context the keys work wherever the focus is in the bar's window, and a held
    // key repeats, so holding Right keeps stepping.
    const auto key = [this](const QKeySequence& keys, auto action) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(true);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    key(Qt::Key_Space, [&playback] { playback.TogglePlay(); });
    key(Qt::Key_Left, [&playback] { playback.StepBack(); });
    key(Qt::Key_Right, [&playback] { playback.StepForward(); });
    key(Qt::SHIFT | Qt::Key_Left, [&playback] { playback.SeekBy(-kJumpNs); });
    key(Qt::SHIFT | Qt::Key_Right, [&playback] { playback.SeekBy(kJumpNs); });
    // m_kinds is read when the key is pressed, not when the key is set up, so the jump skips the
    // kinds switched off in the menu by then.
    const auto previous = [this, &playback] { playback.PreviousMarker(m_kinds); };
    const auto next = [this, &playback] { playback.NextMarker(m_kinds); };
    key(Qt::CTRL | Qt::Key_Left, previous);
    key(Qt::CTRL | Qt::Key_Right, next);
    key(Qt::Key_BracketLeft, previous);
    key(Qt::Key_BracketRight, next);
    key(Qt::Key_Home, [&playback] { playback.SeekTo(playback.firstNs()); });
    key(Qt::Key_End, [&playback] { playback.SeekTo(playback.lastNs()); });
    key(Qt::Key_M, [this] { AddBookmark(); });
    key(Qt::Key_I, [&playback] { playback.SetIn(playback.positionNs()); });
    key(Qt::Key_O, [&playback] { playback.SetOut(playback.positionNs()); });
}

void TransportBar::SetShownKinds(uint32_t kinds) {
    m_kinds = kinds & kAllMarkerKinds;
    for (QAction* item : m_kindItems) {
        const uint32_t group = item->data().toUInt();
        const QSignalBlocker quiet(item);
        item->setChecked((m_kinds & group) == group);
    }
    m_slider->SetMarkers(&m_session.playback().markers(), m_kinds);
}

void TransportBar::AddBookmark() {
    RecordingPlayback& playback = m_session.playback();
    if (!playback.active()) return;
    const int64_t at = playback.positionNs();
    bool ok = false;
    const QString name = QInputDialog::getText(
        window(), tr("Add Bookmark"),
        tr("Bookmark at %1. Name (optional):")
            .arg(QString::fromStdString(PlaybackClockText(at - playback.firstNs()))),
        QLineEdit::Normal, QString(), &ok);
    // The position may have moved on while the box was open: the mark is where M was pressed.
    if (!ok || !playback.active()) return;
    if (const int error = playback.AddBookmark(at, name.simplified().toStdString()); error != 0)
        ShowBookmarkNotSaved(error, playback.marksPath());
}

void TransportBar::FollowState() {
    const RecordingPlayback& playback = m_session.playback();
    m_play->setIcon(GlyphIcon(playback.playing() ? Glyph::kPause : Glyph::kPlay,
                              palette().color(QPalette::WindowText)));
    // findData gives -1 for a speed that is not in the list; the box then keeps its row.
    const int index = m_speed->findData(playback.speed());
    if (index >= 0) m_speed->setCurrentIndex(index);
    {
        // The check box's toggled is fired by setChecked too, so it is silenced here, or showing
        // the loop state would send it back to the playback.
        const QSignalBlocker quiet(m_loop);
        m_loop->setChecked(playback.loop());
    }
    // The span is set before the position, which is a time within it.
    m_slider->SetSpan(playback.firstNs(), playback.lastNs());
    Moved();
}

void TransportBar::FollowMarkers() {
    const PlaybackMarkers& markers = m_session.playback().markers();
    for (QAction* item : m_kindItems) {
        for (const MarkerGroup& group : kMarkerGroups) {
            if (item->data().toUInt() != group.kinds) continue;
            QString text = tr(group.name);
            std::size_t count = 0;
            if (group.counted >= 0) count = markers.Count(group.counted);
            if (group.kinds == (MarkerBit(kMarkerWarning) | MarkerBit(kMarkerCritical)))
                count = markers.Count(kMarkerWarning) + markers.Count(kMarkerCritical);
            if (group.kinds != (MarkerBit(kMarkerStart) | MarkerBit(kMarkerEnd)))
                text += QString(" (%1)").arg(count);
            item->setText(text);
        }
    }
    m_slider->SetMarkers(&markers, m_kinds);
}

void TransportBar::ListMarkers() {
    for (QAction* item : m_markersMenu->actions()) {
        if (std::find(m_kindItems.begin(), m_kindItems.end(), item) == m_kindItems.end())
            delete item;
    }
    RecordingPlayback& playback = m_session.playback();
    if (!playback.active()) return;
    struct Entry {
        int64_t timeNs;
        int kind;
        QString text;
    };
    std::vector<Entry> entries;
    const PlaybackMarkers& markers = playback.markers();
    markers.ForEach(
        m_kinds & ~(MarkerBit(kMarkerStart) | MarkerBit(kMarkerEnd)) &
            ~(MarkerBit(kMarkerBookmark) | MarkerBit(kMarkerWarning) | MarkerBit(kMarkerCritical)),
        [&](int64_t at, int kind) {
            entries.push_back({at, kind, {}});
        });
    for (const Mark& mark : markers.marks()) {
        const int kind = MarkerKindOf(mark);
        if ((m_kinds & MarkerBit(kind)) != 0)
            entries.push_back({mark.unixTimeNs, kind, QString::fromStdString(mark.text)});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.timeNs < b.timeNs; });
    if (entries.empty()) return;
    m_markersMenu->addSeparator();
    const int shown = std::min<int>(kMenuMarkers, static_cast<int>(entries.size()));
    for (int i = 0; i < shown; ++i) {
        const Entry& e = entries[static_cast<std::size_t>(i)];
        QString text = QString::fromStdString(PlaybackClockText(e.timeNs - playback.firstNs())) +
                       "  " + MarkerKindText(e.kind);
        if (!e.text.isEmpty()) text += ": " + e.text;
        QAction* item = m_markersMenu->addAction(text);
        connect(item, &QAction::triggered, this, [this, at = e.timeNs] {
            const QString why = SeekToEvent(m_session.playback(), at);
            if (!why.isEmpty()) emit seekRefused(why);
        });
    }
    if (shown < static_cast<int>(entries.size())) {
        m_markersMenu
            ->addAction(
                tr("%n more in View > Events", nullptr, static_cast<int>(entries.size()) - shown))
            ->setEnabled(false);
    }
}

void TransportBar::FollowRange() {
    const RecordingPlayback& playback = m_session.playback();
    const ExportRange range = playback.range();
    // The flag goes with the times, so the slider can tell a recording without a range from one
    // whose range has been set.
    m_slider->SetRange(playback.hasRange(), range.fromNs, range.toNs);
}

// Runs on each moved signal, so it passes on the position and nothing else.
void TransportBar::Moved() { m_slider->SetPosition(m_session.playback().positionNs()); }
