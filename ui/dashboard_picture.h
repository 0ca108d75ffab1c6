// DashboardPicture: the dashboard's face, one widget that paints the picture, the 32 lamps,
// the 16 read-outs, the 45 labels and the instruction line from the session's display state
// and label model. At its starting size (528 x 522) every element lies where the layout
// (ui/dashboard_layout.h) puts it; made larger, the picture is drawn larger with its
// proportions kept, centred on black, and stays sharp: it is drawn for the screen's pixels,
// not enlarged.
//
// Changes are painted in paced paints, at most one a display frame, and only where something
// changed. The labels and read-outs take the keyboard focus in turn (Tab, Shift+Tab), shown by
// an outline once the keyboard or a click moved it; F2 or Return on a label, or a double-click
// on it, asks for it to be renamed (editLabel).
//
// Window's thread only; the session outlives the widget.
#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "platform/qt/field_text.h"
#include "session/stream_model.h"
#include "ui/dashboard_art.h"
#include "ui/repaint_pacer.h"

class LinkSession;

class DashboardPicture : public QWidget {
    Q_OBJECT

  public:
    explicit DashboardPicture(LinkSession& session, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // How much larger than at its own size the picture is drawn (1 at the starting size).
    qreal zoom() const { return m_zoom; }
    // Where each element is drawn now, in the widget's coordinates.
    QRect pictureRect() const { return places().picture; }
    QRect lampRect(int led) const { return places().lamps[led]; }
    QRect labelRect(int label) const { return places().labels[label]; }
    QRect readoutRect(int readout) const { return places().readouts[readout]; }
    QRect instructionRect() const { return places().instruction; }
    // What read-out `readout` shows.
    QString readoutText(int readout) const;
    // The label under `point`, or -1.
    int labelAt(QPoint point) const;
    // The label that has the keyboard focus, or -1 (a read-out has it, or nothing here).
    int focusedLabel() const;
    // Gives label `label` the keyboard focus, shown.
    void FocusLabel(int label);

    // The font the labels and read-outs are drawn in at the starting size: DejaVu Sans at 13
    // pixels, the largest at which every default label fits its place.
    static QFont BaseFont();

  signals:
    void editLabel(int label);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent* event) override;

  private:
    // Changes are painted at most once a display frame: 40 a second, as at the fastest
    // display rate. The first change after a quiet spell is painted at once.
    static constexpr int kDisplayFrameMs = 25;

    // Every element's place in the widget's coordinates, worked out once for a size and pixel
    // ratio: a paint asks for each of them for each rectangle it paints.
    struct Places {
        QRect picture;
        QRect lamps[kLedCount];
        QRect labels[kLabelCount];
        QRect readouts[kReadoutCount];
        QRect instruction;
    };
    const Places& places() const;

    void RepaintChanges();
    void RepaintLiveLook();
    void ShowLabel(int label);
    QRect Scaled(const QRect& place, qreal dpr) const;
    QRect FocusRect() const;
    int FocusStopAt(QPoint point) const;
    bool LabelCut(int label) const;
    // The lamp's colour and whether it is lit, as the session's display state says.
    int LampColor(int led) const;
    bool LampLit(int led) const;
    void PaintArea(QPainter& painter, const QRect& area, bool stale);
    void PaintMinimised(QPainter& painter);

    LinkSession& m_session;
    DashboardArt m_art;
    bool m_havePicture = false;
    QPixmap m_icon;
    FieldTextPainter m_panelInk;  // read-outs on the panels' black
    FieldTextPainter m_boxInk;    // read-outs on the picture's white boxes
    FieldTextPainter m_staleInk;  // read-outs whose values are not live
    QFont m_font;                 // BaseFont() at the current zoom
    QString m_readouts[kReadoutCount];
    RepaintPacer m_repaints;

    qreal m_zoom = 1;
    QPoint m_originDevice;  // the picture's top-left corner, in device pixels
    mutable Places m_places;
    mutable qreal m_placesDpr = 0;  // the pixel ratio m_places are for; 0 after a resize
    int m_focusStop;                // index into layout::kFocusOrder
    bool m_showFocus = false;

    uint32_t m_paintedStates = 0;  // bit n: the state LED n was last painted with
    bool m_paintedLive = false;    // the look the lamps were last painted in: live, or dimmed
};
