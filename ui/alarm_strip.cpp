#include "ui/alarm_strip.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "session/session_alarms.h"

AlarmStrip::AlarmStrip(const SessionAlarms& alarms, int width, QWidget* parent)
    : QWidget(parent), m_alarms(alarms), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(1);
    // As wide as the picture: the lines are cut rather than widening the window.
    setFixedWidth(width);
    setVisible(false);
}

QColor AlarmStrip::Background(AlarmSeverity severity) {
    return severity == AlarmSeverity::kCritical ? QColor(200, 30, 30) : QColor(255, 191, 0);
}

QColor AlarmStrip::Foreground(AlarmSeverity severity) {
    return severity == AlarmSeverity::kCritical ? QColor(255, 255, 255) : QColor(0, 0, 0);
}

QLabel* AlarmStrip::Line(int i) {
    while (static_cast<int>(m_lines.size()) <= i) {
        auto* line = new QLabel(this);
        line->setFont(QApplication::font());
        line->setTextFormat(Qt::PlainText);
        line->setContentsMargins(6, 2, 6, 2);
        line->setAutoFillBackground(true);
        line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        line->setCursor(Qt::PointingHandCursor);
        line->setToolTip(tr("Open the Alarms window on this alarm"));
        m_layout->addWidget(line);
        m_lines.push_back(line);
        m_lineRules.push_back(-1);
        m_lineLooks.push_back(kNoLook);
    }
    return m_lines[static_cast<std::size_t>(i)];
}

void AlarmStrip::ShowLine(int i, const QString& text, const AlarmSeverity* severity) {
    QLabel* line = Line(i);
    // A palette or a text set again costs a relayout and a new shaping of the text: a
    // stream that keeps an alarm active refreshes the strip often and changes it seldom.
    const int look = severity != nullptr ? static_cast<int>(*severity) : -1;
    int& shownLook = m_lineLooks[static_cast<std::size_t>(i)];
    if (shownLook != look) {
        QPalette colours = QApplication::palette();
        if (severity != nullptr) {
            colours.setColor(QPalette::Window, Background(*severity));
            colours.setColor(QPalette::WindowText, Foreground(*severity));
        }
        line->setPalette(colours);
        shownLook = look;
    }
    if (line->text() != text) line->setText(text);
    if (line->isHidden()) line->setVisible(true);
}

void AlarmStrip::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !m_onOpen) return;
    for (int i = 0; i < m_shown; ++i) {
        QLabel* line = m_lines[static_cast<std::size_t>(i)];
        if (line->geometry().contains(event->position().toPoint())) {
            m_onOpen(m_lineRules[static_cast<std::size_t>(i)]);
            return;
        }
    }
}

void AlarmStrip::Refresh() {
    const std::vector<ActiveAlarm>& active = m_alarms.active();
    const std::vector<AlarmRule>& rules = m_alarms.rules();
    const int total = static_cast<int>(active.size());
    const int shown = std::min(total, kMaxLines);
    for (int i = 0; i < shown; ++i) {
        const ActiveAlarm& a = active[static_cast<std::size_t>(i)];
        const AlarmRule& rule = rules[static_cast<std::size_t>(a.ruleIndex)];
        const QString since =
            QString::fromStdString(LocalTimeText(m_alarms.UnixTimeOf(a.sinceNs))).mid(11, 8);
        QString text =
            QString("%1   %2   (%3 = %4, since %5)")
                .arg(rule.severity == AlarmSeverity::kCritical ? tr("CRITICAL") : tr("Warning"),
                     QString::fromStdString(SessionAlarms::AlarmText(rule)),
                     QString::fromStdString(rule.id),
                     QString::fromStdString(FormatAlarmValue(rule, a.value)), since);
        if (a.acknowledged) text += tr("   acknowledged");
        // The message is one line, whatever it holds.
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        ShowLine(i, text, &rule.severity);
        m_lineRules[static_cast<std::size_t>(i)] = a.ruleIndex;
    }
    if (total > kMaxLines) {
        ShowLine(shown, tr("... and %1 more (Display > Alarms...)").arg(total - kMaxLines),
                 nullptr);
        m_lineRules[static_cast<std::size_t>(shown)] = -1;
    }
    const int used = shown + (total > kMaxLines ? 1 : 0);
    for (int i = used; i < static_cast<int>(m_lines.size()); ++i) {
        QLabel* line = m_lines[static_cast<std::size_t>(i)];
        if (!line->isHidden()) line->setVisible(false);
    }
    m_shown = used;
    if (isHidden() == (used > 0)) setVisible(used > 0);
}

QString AlarmStrip::lineText(int i) const {
    return i >= 0 && i < m_shown ? m_lines[static_cast<std::size_t>(i)]->text() : QString();
}

int AlarmStrip::lineCount() const { return m_shown; }
