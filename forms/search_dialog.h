// SPDX-License-Identifier: Apache-2.0
#pragma once

// The concept search dialog: find the concept by the first letters of its name or by
// its code, and pick its row. It moves the concept list's current row; the row it
// stands on when the dialog closes is the chosen concept.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orvane {

class TOrvaneDBgrid;
class TRadioGroup;

class TFrmBuscar : public QDialog {
    Q_OBJECT
public:
    explicit TFrmBuscar(QWidget* parent = nullptr);
    ~TFrmBuscar() override;

    void FormShow(QObject* sender);
    void Edit1Change(QObject* sender);
    void DBGrid1DblClick(QObject* sender);
    void DBGrid2DblClick(QObject* sender);

    TRadioGroup* RGBusqueda;
    QLineEdit* Edit1;
    TOrvaneDBgrid* DBGrid2;
    TOrvaneDBgrid* DBGrid1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QLabel* ImgOrvanE;

protected:
    void showEvent(QShowEvent* event) override;
};

// The module's one search dialog; set while the module is loaded.
extern TFrmBuscar* FrmBuscar;

} // namespace orvane
