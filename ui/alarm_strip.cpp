#include "ui/alarm_strip.h"

#include <QApplication>
#include <QLabel>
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
        m_layout->addWidget(line);
        m_lines.push_back(line);
    }
    return m_lines[static_cast<std::size_t>(i)];
}

void AlarmStrip::Refresh() {
    const std::vector<ActiveAlarm>& active = m_alarms.active();
    const std::vector<AlarmRule>& rules = m_alarms.rules();
    const int total = static_cast<int>(active.size());
    const int shown = total > kMaxLines ? kMaxLines - 1 : total;
    for (int i = 0; i < shown; ++i) {
        const ActiveAlarm& a = active[static_cast<std::size_t>(i)];
        const AlarmRule& rule = rules[static_cast<std::size_t>(a.ruleIndex)];
        QLabel* line = Line(i);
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
        QPalette colours = line->palette();
        colours.setColor(QPalette::Window, Background(rule.severity));
        colours.setColor(QPalette::WindowText, Foreground(rule.severity));
        line->setPalette(colours);
        SetText(line, text);
        line->setVisible(true);
    }
    if (total > kMaxLines) {
        QLabel* more = Line(shown);
        more->setPalette(QApplication::palette());
        SetText(more, tr("... and %1 more (Display > Alarms...)").arg(total - shown));
        more->setVisible(true);
    }
    const int used = shown + (total > kMaxLines ? 1 : 0);
    for (int i = used; i < static_cast<int>(m_lines.size()); ++i)
        m_lines[static_cast<std::size_t>(i)]->setVisible(false);
    m_shown = used;
}

void AlarmStrip::SetText(QLabel* line, const QString& text) {
    m_texts[line] = text;
    const QString shown =
        line->fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, width() - 12));
    line->setText(shown);
    line->setToolTip(shown == text ? QString() : text);
}

void AlarmStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (QLabel* line : m_lines) {
        if (line->isVisible()) SetText(line, m_texts[line]);
    }
}

QString AlarmStrip::lineText(int i) const {
    return i >= 0 && i < m_shown ? m_texts.value(m_lines[static_cast<std::size_t>(i)]) : QString();
}

int AlarmStrip::lineCount() const { return m_shown; }
