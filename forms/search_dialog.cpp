// SPDX-License-Identifier: Apache-2.0
#include "forms/search_dialog.h"

#include "data/data_module.h"
#include "forms/icons.h"
#include "module/framework/accessible_names.h"
#include "module/framework/application.h"
#include "module/framework/db_grid.h"
#include "module/framework/layout_font.h"
#include "module/framework/radio_group.h"
#include "platform/rtl/conversions.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace orvane {

TFrmBuscar* FrmBuscar = nullptr;

namespace {

void place(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(left, top, width, height);
}

} // namespace

TFrmBuscar::TFrmBuscar(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FrmBuscar"));
    setWindowTitle(QStringLiteral("Orvane -Buscar "));
    setWindowIcon(icons::searchDialog());
    setFixedSize(519, 330);
    // The layout's font, not Qt's wider default; and, as laid out, grids without lines.
    setFont(layoutFont());
    move(208, 130);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);

    RGBusqueda = new TRadioGroup(this);
    RGBusqueda->setObjectName(QStringLiteral("RGBusqueda"));
    RGBusqueda->setTitle(QStringLiteral("Forma Busqueda "));
    RGBusqueda->setItems({QStringLiteral("ALFABETICA "), QStringLiteral("CODIGO ASOCIADO")}, 2);
    RGBusqueda->setItemIndex(-1);
    place(RGBusqueda, 6, 9, 307, 46);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    place(Edit1, 6, 62, 307, 21);

    const unsigned options = dgTitles | dgIndicator | dgColumnResize | dgTabs;
    DBGrid2 = new TOrvaneDBgrid(this);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    place(DBGrid2, 5, 95, 111, 192);
    DBGrid2->setOptions(options);
    DBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1 = new TOrvaneDBgrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    place(DBGrid1, 118, 94, 398, 194);
    DBGrid1->setOptions(options);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The code's column is as narrow as laid out, too narrow for its title on one line
    // in this font: the titles wrap, on headers of two lines, both grids' alike so that
    // their rows stay side by side.
    for (TOrvaneDBgrid* grid : {DBGrid1, DBGrid2}) {
        QHeaderView* header = grid->horizontalHeader();
        header->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
        header->setFixedHeight(2 * header->fontMetrics().lineSpacing()
                               + 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 4);
    }
    // Named in the resource: the empty employee source, until FormShow binds the concepts.
    if (DtmNmNoved) {
        DBGrid1->setDataSource(DtmNmNoved->DtsBiEmple);
        DBGrid2->setDataSource(DtmNmNoved->DtsBiEmple);
    }

    BitBtn1 = new QPushButton(icons::okMark(), QStringLiteral(" &Aceptar "), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn1->setAutoDefault(true);
    place(BitBtn1, 270, 303, 120, 25);
    BitBtn2 = new QPushButton(icons::cancelMark(), QStringLiteral("&Cancelar"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setAutoDefault(false);
    place(BitBtn2, 395, 303, 120, 25);

    ImgOrvanE = new QLabel(this);
    ImgOrvanE->setObjectName(QStringLiteral("ImgOrvanE"));
    ImgOrvanE->setPixmap(icons::logo(QSize(177, 70)));
    ImgOrvanE->setToolTip(QStringLiteral("Acerca de OrvanE"));
    place(ImgOrvanE, 348, 8, 177, 70);

    // What a screen reader says for the edit, which has no text of its own, the two
    // lists and the logo.
    nameForAccessibility(
        this,
        {
            {"Edit1", QStringLiteral("Texto a buscar"),
             QStringLiteral("Las primeras letras del nombre del concepto o su código, según la forma de búsqueda")},
            {"DBGrid1", QStringLiteral("Conceptos por nombre"),
             QStringLiteral("Nombre y abreviatura de cada concepto; Intro o doble clic elige el de la fila")},
            {"DBGrid2", QStringLiteral("Códigos de los conceptos"),
             QStringLiteral(
                 "Código de cada concepto, fila a fila con la lista de nombres; doble clic elige el de la fila")},
            {"ImgOrvanE", QStringLiteral("Logotipo de OrvanE"), QStringLiteral("Acerca de OrvanE")},
        });

    // The radio group by its buttons: the group box takes no focus.
    setTabChain({Edit1, BitBtn1, BitBtn2, RGBusqueda, DBGrid1, DBGrid2});

    connect(Edit1, &QLineEdit::textChanged, this, [this] { Application().guard([this] { Edit1Change(Edit1); }); });
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { DBGrid1DblClick(DBGrid1); });
    connect(DBGrid2, &QAbstractItemView::doubleClicked, this, [this] { DBGrid2DblClick(DBGrid2); });
    // Esc rejects a QDialog; Enter presses the default button.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmBuscar::~TFrmBuscar()
{
    if (FrmBuscar == this)
        FrmBuscar = nullptr;
}

void TFrmBuscar::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        Application().guard([this] { FormShow(this); });
}

void TFrmBuscar::FormShow(QObject*)
{
    DBGrid1->setDataSource(DtmNmNoved->DtsNmConce);
    DBGrid2->setDataSource(DtmNmNoved->DtsNmConce);
    DBGrid1->setGridColumns(
        {{"nom_conc", QStringLiteral("Nombre Concepto"), 260}, {"abr_conc", QStringLiteral("Abreviatura"), 100}});
    DBGrid2->setGridColumns({{"cod_conc", QStringLiteral("Codigo Concepto"), 79}});
    Edit1->clear(); // a change when there was text: it searches again
    Edit1->setFocus();
}

void TFrmBuscar::Edit1Change(QObject*)
{
    SClientDataSet& concepts = *DtmNmNoved->QryNmConce;
    if (!concepts.active())
        return;
    if (RGBusqueda->itemIndex() == 0) {
        concepts.locate(QStringLiteral("nom_conc"), {trimText(Edit1->text())},
                        LocatePartialKey | LocateCaseInsensitive);
        return;
    }
    if (Edit1->text().isEmpty())
        return;
    concepts.locate(QStringLiteral("cod_conc"), {trimText(Edit1->text())}, LocatePartialKey | LocateCaseInsensitive);
}

void TFrmBuscar::DBGrid1DblClick(QObject*)
{
    accept();
}

void TFrmBuscar::DBGrid2DblClick(QObject*)
{
    accept();
}

} // namespace orvane
