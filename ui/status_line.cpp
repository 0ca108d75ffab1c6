#include "ui/status_line.h"

#include <QFontMetrics>
#include <QStringList>
#include <vector>

namespace {

const QString kSeparator = QString::fromUtf8(" \u00b7 ");

// 3: kept (the source, a recording, an alarm); 2: the sharing; 1: the rest.
int Importance(int index, const QString& part) {
    if (index == 0 || part.startsWith(QString::fromUtf8("\u25cf")) ||
        part.startsWith(QString::fromUtf8("\u26a0")))
        return 3;
    return part.startsWith(QLatin1String("sharing")) ? 2 : 1;
}

}  // namespace

StatusLineView::StatusLineView(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setContentsMargins(6, 2, 6, 2);
    // Its own width never widens the window: the line is fitted to what it gets.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Its text changes about once a second: with its own background a new text repaints the
    // line alone.
    setAutoFillBackground(true);
}

QString StatusLineView::Fitted(const QString& line, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(line) <= width) return line;
    const QStringList parts = line.split(kSeparator);
    std::vector<bool> kept(static_cast<std::size_t>(parts.size()), true);
    const auto joined = [&] {
        QStringList shown;
        for (int i = 0; i < parts.size(); ++i) {
            if (kept[static_cast<std::size_t>(i)]) shown << parts[i];
        }
        return shown.join(kSeparator);
    };
    for (int level = 1; level <= 2; ++level) {
        for (int i = static_cast<int>(parts.size()) - 1; i > 0; --i) {
            if (Importance(i, parts[i]) != level) continue;
            kept[static_cast<std::size_t>(i)] = false;
            if (metrics.horizontalAdvance(joined()) <= width) return joined();
        }
    }
    // Only what matters most is left: the source gives way, shortened in its middle.
    QString rest = joined().mid(parts[0].size());
    const int room = width - metrics.horizontalAdvance(rest);
    if (room > metrics.horizontalAdvance(QStringLiteral("COM1\u2026")))
        return metrics.elidedText(parts[0], Qt::ElideMiddle, room) + rest;
    return metrics.elidedText(joined(), Qt::ElideRight, width);
}

void StatusLineView::SetLine(const QString& line, const QColor& background, const QColor& text) {
    QPalette colours = parentWidget() != nullptr ? parentWidget()->palette() : palette();
    if (background.isValid()) colours.setColor(QPalette::Window, background);
    if (text.isValid()) colours.setColor(QPalette::WindowText, text);
    setPalette(colours);
    if (line == m_line) return;
    m_line = line;
    Fit();
}

void StatusLineView::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Fit();
}

void StatusLineView::Fit() {
    const QString shown = Fitted(m_line, fontMetrics(), contentsRect().width());
    setText(shown);
    setToolTip(shown == m_line ? QString() : m_line);
}
