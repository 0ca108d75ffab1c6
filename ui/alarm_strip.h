// The strip under the dashboard picture that lists the active alarms, the newest first: one
// line each, amber for a warning and red for a critical one, with the alarm's text, its rule,
// the value that raised it and since when. Its room is always there, kMaxLines lines high and
// empty while no alarm is active, so the window keeps its size as alarms come and go; with
// more alarms than lines the last line counts the rest. A line longer than the window is cut
// at its end and shows whole as its tooltip. It never covers the picture.
//
// A view of SessionAlarms; the main window owns it. Window's thread only.
#pragma once

#include <QColor>
#include <QHash>
#include <QWidget>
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

  private:
    QLabel* Line(int i);
    void SetText(QLabel* line, const QString& text);

    const SessionAlarms& m_alarms;
    QVBoxLayout* m_layout;
    std::vector<QLabel*> m_lines;
    QHash<QLabel*, QString> m_texts;  // each line's whole text
    int m_shown = 0;
};
