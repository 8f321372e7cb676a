#pragma once

// A group box of radio buttons with an item index (-1: none selected).

#include "module/framework/export.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

namespace orvane {

class ORVANE_FRAMEWORK_EXPORT TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TRadioGroup(QWidget* parent = nullptr);
    void setItems(const QStringList& items, int columns = 1);
    QStringList items() const;
    int itemIndex() const;
    void setItemIndex(int index);

signals:
    void itemIndexChanged(int index);

private:
    QButtonGroup* m_group;
};

} // namespace orvane
