#pragma once

#include <QWidget>

#include <optional>

namespace dravik {

class DesignLabel;
class TessikLinkButton;

// The subtitle and link of a page header, on one line when both fit the
// width, else on two; each text cut to one line.
class PageSubtitleLine : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `link`.
    PageSubtitleLine(const std::optional<QString>& subtitle, bool showsDot, TessikLinkButton* link,
                     QWidget* parent = nullptr);

    bool isOneLine() const { return arrangementFor(width()) == 0; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::size_t arrangementFor(int width) const;
    double oneLineWidth() const;
    double dotWidth() const;
    int lineHeight() const;
    void place();

    DesignLabel* m_subtitle = nullptr;
    bool m_showsDot;
    TessikLinkButton* m_link;
};

}  // namespace dravik
