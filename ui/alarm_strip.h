// The strip under the dashboard picture that lists the active alarms, the newest first: one
// line each, amber for a warning and red for a critical one, with the alarm's text, its rule,
// the value that raised it and since when; a click on a line opens the Alarms window on that
// alarm. Its room is always there, kMaxLines lines high and empty while no alarm is active, so
// the window keeps its size as alarms come and go; with more alarms than lines the last line
// counts the rest. A line longer than the window is cut at its end and shows whole as its
// tooltip. A line's text and colours are set only when they change. It never covers the
// picture.
//
// A view of SessionAlarms; the main window owns it. Window's thread only.
#pragma once

#include <QColor>
#include <QHash>
#include <QWidget>
#include <functional>
#include <vector>

#include "alarms/alarm_rule.h"

class QLabel;
class QVBoxLayout;
class SessionAlarms;

class AlarmStrip : public QWidget {
    Q_OBJECT

  public:
    // The lines it has room for; with more alarms the last one counts those not shown.
    static constexpr int kMaxLines = 2;

    AlarmStrip(const SessionAlarms& alarms, QWidget* parent);

    // What a click on a line asks for: the rule of its alarm, or -1 (the line of the rest).
    void SetOpenHandler(std::function<void(int ruleIndex)> onOpen) { m_onOpen = std::move(onOpen); }

    // Shows the alarms active now.
    void Refresh();
    // The text of line `i`, for the tests.
    QString lineText(int i) const;
    int lineCount() const;

    // The colours of the two severities: behind the status line and the strip's lines.
    static QColor Background(AlarmSeverity severity);
    static QColor Foreground(AlarmSeverity severity);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QLabel* Line(int i);
    // Line `i` with `text` on `severity`'s colours (none: the window's), for alarm `rule` (-1
    // for the rest); what is as it was is left alone.
    void ShowLine(int i, const QString& text, const AlarmSeverity* severity, int rule);
    // `text`, cut to the strip's width; `again`: also when it is the line's text already.
    void SetText(QLabel* line, const QString& text, bool again = false);

    const SessionAlarms& m_alarms;
    QVBoxLayout* m_layout;
    std::vector<QLabel*> m_lines;
    QHash<QLabel*, QString> m_texts;  // each line's whole text
    std::vector<int> m_lineRules;     // the rule each line shows, -1 for the rest
    // The colours each line was given: a severity, -1 for the window's, kNoLook for none yet.
    static constexpr int kNoLook = -2;
    std::vector<int> m_lineLooks;
    int m_shown = 0;
    std::function<void(int)> m_onOpen;
};
