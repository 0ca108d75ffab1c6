#include "ui/alarm_strip.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "session/session_alarms.h"

AlarmStrip::AlarmStrip(const SessionAlarms& alarms, QWidget* parent)
    : QWidget(parent), m_alarms(alarms), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(1);
    m_layout->setAlignment(Qt::AlignTop);
    // As wide as the window gives it, and as high as its lines always.
    for (int i = 0; i < kMaxLines; ++i) Line(i)->setVisible(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(kMaxLines * Line(0)->sizeHint().height() + (kMaxLines - 1));
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);  // the picture's own, as if it went on
    setPalette(black);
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
        m_layout->addWidget(line);
        m_lines.push_back(line);
        m_lineRules.push_back(-1);
        m_lineLooks.push_back(kNoLook);
    }
    return m_lines[static_cast<std::size_t>(i)];
}

void AlarmStrip::ShowLine(int i, const QString& text, const AlarmSeverity* severity, int rule) {
    QLabel* line = Line(i);
    // A palette or a text set again costs a relayout and a new shaping of the text: a
    // stream that keeps an alarm active refreshes the strip often and changes it seldom.
    const int look = severity != nullptr ? static_cast<int>(*severity) : -1;
    int& given = m_lineLooks[static_cast<std::size_t>(i)];
    if (given != look) {
        QPalette colours = QApplication::palette();
        if (severity != nullptr) {
            colours.setColor(QPalette::Window, Background(*severity));
            colours.setColor(QPalette::WindowText, Foreground(*severity));
        }
        line->setPalette(colours);
        given = look;
    }
    SetText(line, text);
    m_lineRules[static_cast<std::size_t>(i)] = rule;
    if (line->isHidden()) line->setVisible(true);
}

void AlarmStrip::Refresh() {
    const std::vector<ActiveAlarm>& active = m_alarms.active();
    const std::vector<AlarmRule>& rules = m_alarms.rules();
    const int total = static_cast<int>(active.size());
    const int shown = total > kMaxLines ? kMaxLines - 1 : total;
    for (int i = 0; i < shown; ++i) {
        const ActiveAlarm& a = active[static_cast<std::size_t>(i)];
        const AlarmRule& rule = rules[static_cast<std::size_t>(a.ruleIndex)];
        const QString since =
            QString::fromStdString(LocalTimeText(m_alarms.UnixTimeOf(a.sinceNs))).mid(11, 8);
        QString text =
            tr("%1   %2   (%3 = %4, since %5)")
                .arg(rule.severity == AlarmSeverity::kCritical ? tr("CRITICAL") : tr("Warning"),
                     QString::fromStdString(SessionAlarms::AlarmText(rule)),
                     QString::fromStdString(rule.id),
                     QString::fromStdString(FormatAlarmValue(rule, a.value)), since);
        if (a.acknowledged) text += tr("   acknowledged");
        // The alarms of a recording being played are its own, at its moments.
        if (!m_alarms.recording().empty())
            text += tr("   in %1").arg(QString::fromStdString(m_alarms.recording()));
        // The message is one line, whatever it holds.
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        ShowLine(i, text, &rule.severity, a.ruleIndex);
    }
    if (total > kMaxLines)
        ShowLine(shown, tr("... and %1 more (Display > Alarms...)").arg(total - shown), nullptr,
                 -1);
    const int used = shown + (total > kMaxLines ? 1 : 0);
    for (int i = used; i < static_cast<int>(m_lines.size()); ++i) {
        QLabel* line = m_lines[static_cast<std::size_t>(i)];
        if (!line->isHidden()) line->setVisible(false);
    }
    m_shown = used;
}

void AlarmStrip::SetText(QLabel* line, const QString& text, bool again) {
    QString& whole = m_texts[line];
    if (!again && whole == text && !line->text().isEmpty()) return;
    whole = text;
    const QString shown =
        line->fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, width() - 12));
    line->setText(shown);
    line->setToolTip(shown == text ? QString() : text);
}

void AlarmStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (QLabel* line : m_lines) {
        if (line->isVisible()) SetText(line, m_texts[line], true);
    }
}

void AlarmStrip::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !m_onOpen) return;
    for (int i = 0; i < m_shown; ++i) {
        if (m_lines[static_cast<std::size_t>(i)]->geometry().contains(
                event->position().toPoint())) {
            m_onOpen(m_lineRules[static_cast<std::size_t>(i)]);
            return;
        }
    }
}

QString AlarmStrip::lineText(int i) const {
    return i >= 0 && i < m_shown ? m_texts.value(m_lines[static_cast<std::size_t>(i)]) : QString();
}

int AlarmStrip::lineCount() const { return m_shown; }
