// SPDX-License-Identifier: Apache-2.0
#pragma once

// Widgets side by side in their order, each at its own width, going on in a new row
// when the next one does not fit: a row of status panels that a narrow window wraps
// instead of laying one panel over another.

#include <QLayout>

#include <vector>

namespace orvane {

class FlowLayout : public QLayout {
public:
    explicit FlowLayout(int spacing = 2);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in |rect| (or only measures, when |place| is false); the
    // height used.
    int arrange(const QRect& rect, bool place) const;
    static QSize itemSize(const QLayoutItem& item);

    std::vector<QLayoutItem*> m_items;
};

} // namespace orvane
