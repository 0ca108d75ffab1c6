// The status line in the main window's status bar: the session's status (the source and how
// it fares, a recording and its timer, the sharing) and the newest alarm, parts joined by
// " · ". A line longer than the bar loses its least important parts first (the rates and
// counts, then the sharing); the source, the recording and the alarm stay, the source's
// device path shortened in its middle if need be; the whole line is then the tooltip. On the
// colours of the worst active alarm while there is one. Window's thread only.
#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

class StatusLineView : public QLabel {
    Q_OBJECT

  public:
    explicit StatusLineView(QWidget* parent = nullptr);

    // The whole line, and the colours it is shown in (invalid: the bar's own).
    void SetLine(const QString& line, const QColor& background = {}, const QColor& text = {});
    const QString& line() const { return m_line; }

    // What a line shows in `width` pixels of `metrics`.
    static QString Fitted(const QString& line, const QFontMetrics& metrics, int width);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Fit();

    QString m_line;
};
