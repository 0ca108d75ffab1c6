// The strip under the dashboard picture that lists the active alarms, the newest first: one
// line each, amber for a warning and red for a critical one, with the alarm's text, its rule,
// the value that raised it and since when; a click on a line opens the Alarms window on that
// alarm. A line's text and colours are set only when they change. It is hidden while no
// alarm is active, so the main window, whose layout has a fixed size, grows by the strip when
// an alarm fires and shrinks back when the last one clears; it never covers the picture.
//
// A view of SessionAlarms; the main window owns it. Window's thread only.
#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <vector>

#include "alarms/alarm_rule.h"

class QLabel;
class QVBoxLayout;
class SessionAlarms;

class AlarmStrip : public QWidget {
  public:
    // The most lines it shows; the rest are counted in a last line.
    static constexpr int kMaxLines = 4;

    AlarmStrip(const SessionAlarms& alarms, int width, QWidget* parent);

    // What a click on a line asks for: the rule of its alarm, or -1 (the line of the rest).
    void SetOpenHandler(std::function<void(int ruleIndex)> onOpen) { m_onOpen = std::move(onOpen); }

    // Shows the alarms active now (or hides itself).
    void Refresh();
    // The text of line `i`, for the tests.
    QString lineText(int i) const;
    int lineCount() const;

    // The colours of the two severities: behind the status line and the strip's lines.
    static QColor Background(AlarmSeverity severity);
    static QColor Foreground(AlarmSeverity severity);

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QLabel* Line(int i);
    // Sets line `i` to `text` on `severity`'s colours (none: the window's), when it differs.
    void ShowLine(int i, const QString& text, const AlarmSeverity* severity);

    const SessionAlarms& m_alarms;
    QVBoxLayout* m_layout;
    std::vector<QLabel*> m_lines;
    std::vector<int> m_lineRules;  // the rule each line shows, -1 for the rest
    // The colours each line was given: a severity, -1 for the window's, kNoLook for none yet.
    static constexpr int kNoLook = -2;
    std::vector<int> m_lineLooks;
    int m_shown = 0;
    std::function<void(int)> m_onOpen;
};
