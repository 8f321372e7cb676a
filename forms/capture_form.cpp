// SPDX-License-Identifier: Apache-2.0
#include "forms/capture_form.h"
#include "forms/accessible_texts.h"

#include "data/data_module.h"
#include "forms/capture_report.h"
#include "forms/icons.h"
#include "forms/search_dialog.h"
#include "module/framework/application.h"
#include "module/framework/components.h"
#include "module/framework/data_source.h"
#include "module/framework/dataset/dcom_connection.h"
#include "module/framework/date_button.h"
#include "module/framework/db_edit.h"
#include "module/framework/db_grid.h"
#include "module/framework/dialogs.h"
#include "module/framework/layout_font.h"
#include "module/framework/login_values.h"
#include "module/framework/qbe.h"
#include "module/framework/radio_group.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/identity.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolButton>

namespace orvane {

// The destructor resets it when it still points to the form being destroyed, so a reader must
// allow for null.
TFrmNmNovRL* FrmNmNovRL = nullptr;

namespace {

// Identity of the application server object this form's connection names. Spelt with
// a capital Z in "VeVaZarOzDmr" on purpose: the module entry gives the same object as
// "VeVaZarOz.VeVaZarozDmr", and each spelling is the one its reader expects; the two
// differ in letter case only and must not be made one.
constexpr const char* kServerName = "VeVaZarOz.VeVaZarOzDmr";
constexpr const char* kServerGuid = ORVANE_SERVER_GUID;

// Marks a locked novelty column and a contract that already has its novelty. The commands file has
// a constant of the same value for the latter.
const QColor kSilver(192, 192, 192);

// This colour and the two below are asked from the palette on each call, so they are not fixed
// once like kSilver.
QColor buttonFace()
{
    return QPalette().color(QPalette::Button);
}

QColor windowColour()
{
    return QPalette().color(QPalette::Base);
}

QColor infoBackground()
{
    return QPalette().color(QPalette::ToolTipBase);
}

// Enables or disables an edit and gives it the matching background, so the clerk sees which amount
// the concept takes.
void paintEdit(QLineEdit* edit, bool enabled)
{
    edit->setEnabled(enabled);
    QPalette palette = edit->palette();
    const QColor colour = enabled ? windowColour() : buttonFace();
    // A palette keeps separate colours for its three groups. All are set, or the edit would change
    // background when its window loses focus or when it is disabled.
    palette.setColor(QPalette::Active, QPalette::Base, colour);
    palette.setColor(QPalette::Inactive, QPalette::Base, colour);
    palette.setColor(QPalette::Disabled, QPalette::Base, colour);
    edit->setPalette(palette);
}

// Gives a new widget its parent, name and place, and returns it for assignment. The parent owns it
// from then on. A negative width means that the widget takes its own preferred size, and |height|
// is then ignored.
template<typename W>
W* placed(W* widget, QWidget* parent, const char* name, int left, int top, int width = -1, int height = -1)
{
    widget->setParent(parent);
    widget->setObjectName(QLatin1String(name));
    if (width < 0) {
        widget->adjustSize();
        widget->move(left, top);
    } else {
        widget->setGeometry(left, top, width, height);
    }
    return widget;
}

// "150000 o 150000,50", with the locale's decimal separator.
QString numberFormatHint()
{
    return QStringLiteral("150000 o 150000") + QLocale().decimalPoint() + QStringLiteral("50");
}

// The short date format as a clerk reads it: "dd/mm/aaaa".
QString dateFormatHint()
{
    // Letters are translated one by one, then a day or month letter standing alone is doubled.
    // "d/M/yyyy" becomes "d/m/aaaa" and then "dd/mm/aaaa"; a run of two or more is left as it is,
    // thanks to the look-behind and look-ahead in the expression.
    QString format = shortDateFormat();
    QString hint;
    for (const QChar c : format) {
        if (c == QLatin1Char('d'))
            hint += QLatin1Char('d');
        else if (c == QLatin1Char('M'))
            hint += QLatin1Char('m');
        else if (c == QLatin1Char('y'))
            hint += QLatin1Char('a');
        else
            hint += c;
    }
    // One-letter days and months are typed with two just as well.
    hint.replace(QRegularExpression(QStringLiteral("(?<![dm])([dm])(?![dm])")), QStringLiteral("\\1\\1"));
    return hint;
}

// Gives an invalid date, not an error, when the text does not convert. refreshSaved tests for it;
// the calendars receive it as their starting date.
QDate typedDate(const QLineEdit* edit)
{
    try {
        return strToDateTime(edit->text()).date();
    } catch (const std::exception&) {
        return {};
    }
}

QLabel* label(QWidget* parent, const char* name, const QString& caption, int left, int top)
{
    return placed(new QLabel(caption), parent, name, left, top);
}

// Since the button takes no focus, clicking it sends no FocusOut to the edit being typed in, and
// the exit checks in eventFilter do not run. The commands that read the header must check it
// themselves.
QToolButton* speedButton(QWidget* parent, const char* name, const QString& caption, const QString& hint, int left,
                         int top, int size)
{
    auto* button = placed(new QToolButton, parent, name, left, top, size, size);
    button->setText(caption);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus); // a speed button leaves the focus where it is
    return button;
}

} // namespace

// Builds the form in a fixed order: controls, grids, handlers, the data module's hooks, and
// FormCreate at the end. DtmNmNoved must exist beforehand, because the controls are bound to its
// data sources as they are made.
TFrmNmNovRL::TFrmNmNovRL(QWidget* parent)
    : TfrmFormaMaestro(parent)
{
    setObjectName(QStringLiteral("FrmNmNovRL"));
    setWindowTitle(QStringLiteral("GESTION ADMON REC HUMANOS - Nómina - Captura de Novedades Rapidas X Conceptos"));
    setWindowIcon(icons::captureForm());
    DCOMCnction->setServerName(QLatin1String(kServerName));
    DCOMCnction->setServerGUID(QLatin1String(kServerGuid));
    NotasOrvane->formTitle = QStringLiteral("Captura de Novedades Rapidas X Conceptos");
    NotasOrvane->formName = QStringLiteral("FrmNmNovRL");
    OvNvgdrFrm->setConfirmDelete(false);
    OvNvgdrFrm->setHints({});
    DBQbe1->setTag(1);
    DBEUsuario->setInputMaxLength(32767);
    pnlUsuario->setFixedWidth(252);
    pnlPrograma->setFixedWidth(76);
    OvInfoAyudaFrm->text = QStringLiteral(
        "Captura de Novedades Rapidas X Conceptos\n\n"
        "1. Elija el concepto: escriba su código o búsquelo con F3.\n"
        "2. Escriba la cantidad o el valor, según el concepto, las fechas de pago y de la novedad, el tipo y el estado.\n"
        "3. Seleccione contratos en la grilla de la izquierda y pulse > (Ctrl+Derecha), o >> (Ctrl+Mayús+Derecha) "
        "para todos; ? (Ctrl+Mayús+V) solo verifica. Un contrato que no pasa una verificación se informa y se salta.\n"
        "4. Corrija la cantidad o el valor en la grilla de novedades; < (Ctrl+Izquierda) retira las seleccionadas "
        "y << (Ctrl+Mayús+Izquierda) descarta todas.\n"
        "5. Guarde con Ctrl+S. La pestaña Guardadas lista lo guardado para el concepto y la fecha de pago.");
    OvInfoAyuda = new TOvInfoAyuda(this);
    OvInfoAyuda->setObjectName(QStringLiteral("OvInfoAyuda"));
    // Before the controls are made: the layout's sizes are this font's.
    setFont(layoutFont());

    // buildGrids puts these controls into the tab chain, and connectHandlers searches for the line
    // edits already created, so the three calls cannot be reordered.
    buildControls();
    buildGrids();
    connectHandlers();

    // The data module's datasets name this form's connection as their server.
    DtmNmNoved->setRemoteServer(DCOMCnction);
    // These two callbacks capture the form, and the data module keeps them; the destructor has to
    // take them back.
    DtmNmNoved->setUserCode([this] { return CodiUsua(); });
    DtmNmNoved->setMarkedContract([this] { DBGrdEmpleado->canvas().brushColor = kSilver; });
    nameCaptureControls(this);
    // Last, because it opens queries, which need the server connection set above, and fills in
    // controls, which must already exist.
    FormCreate(this);
}

// Undoes the ties from outside to this form. The global pointer is cleared only if it still names
// this one, so another form's pointer is left untouched.
TFrmNmNovRL::~TFrmNmNovRL()
{
    if (FrmNmNovRL == this)
        FrmNmNovRL = nullptr;
    // The data module may be gone already. If it is still there, the callbacks holding this form's
    // address are removed, or a later post would call into a destroyed object.
    if (DtmNmNoved) {
        DtmNmNoved->QryNmNoved->setBeforePost(nullptr);
        DtmNmNoved->setMarkedContract(nullptr);
        DtmNmNoved->setUserCode(nullptr);
    }
}

// Places the controls at fixed positions in the scrollable content and binds the concept edits to
// the concept dataset. The edits for amounts and dates are not bound: checkContract reads their
// text.
void TFrmNmNovRL::buildControls()
{
    QWidget* box = scrollContent();

    PageControl1 = placed(new QTabWidget, box, "PageControl1", 8, 0, 721, 76);
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(TabSheet1, QStringLiteral("Concepto a Generar"));
    PageControl1->setCurrentIndex(0);

    Label1 = label(TabSheet1, "Label1", QStringLiteral("Código"), 12, 2);
    DBEcod_conc = placed(new TDBEdit, TabSheet1, "DBEcod_conc", 11, 17, 101, 22);
    DBEcod_conc->setDataSource(DtmNmNoved->DtsNmConce);
    DBEcod_conc->setDataField(QStringLiteral("cod_conc"));
    // With a buddy, the label leads to its edit for focus by mnemonic and for assistive tools.
    Label1->setBuddy(DBEcod_conc);
    SpeedButton5 =
        speedButton(TabSheet1, "SpeedButton5", QString(), QStringLiteral("Buscar concepto (F3)"), 114, 16, 25);
    SpeedButton5->setIcon(icons::search());
    LblNombre = label(TabSheet1, "LblNombre", QStringLiteral("Descripción"), 156, 2);
    DBEnom_conc = placed(new TDBEdit, TabSheet1, "DBEnom_conc", 152, 18, 321, 22);
    DBEnom_conc->setInputMaxLength(25);
    DBEnom_conc->setDataSource(DtmNmNoved->DtsNmConce);
    DBEnom_conc->setDataField(QStringLiteral("nom_conc"));
    LblApellidos = label(TabSheet1, "LblApellidos", QStringLiteral("Abreviatura"), 484, 2);
    DBEabr_conc = placed(new TDBEdit, TabSheet1, "DBEabr_conc", 482, 17, 115, 22);
    DBEabr_conc->setInputMaxLength(25);
    DBEabr_conc->setDataSource(DtmNmNoved->DtsNmConce);
    DBEabr_conc->setDataField(QStringLiteral("abr_conc"));
    LblContratos = label(TabSheet1, "LblContratos", QStringLiteral("Tipo"), 607, 2);
    DBEDtfTipConcepto = placed(new TDBEdit, TabSheet1, "DBEDtfTipConcepto", 606, 16, 76, 22);
    DBEDtfTipConcepto->setDataSource(DtmNmNoved->DtsNmConce);
    DBEDtfTipConcepto->setDataField(QStringLiteral("DtfTipConcepto"));
    LblContratos->setBuddy(DBEDtfTipConcepto);

    Bevel1 = placed(new QFrame, box, "Bevel1", 8, 80, 227, 54);
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Label2 = label(box, "Label2", QStringLiteral("Cantidad"), 16, 88);
    EdtCan_nove = placed(new QLineEdit, box, "EdtCan_nove", 16, 104, 100, 22);
    EdtCan_nove->setToolTip(QStringLiteral("Cantidad de la novedad"));
    Label2->setBuddy(EdtCan_nove);
    Label3 = label(box, "Label3", QStringLiteral("Valor Total"), 128, 88);
    EdtVal_tota = placed(new QLineEdit, box, "EdtVal_tota", 128, 104, 100, 22);
    EdtVal_tota->setToolTip(QStringLiteral("Valor de la novedad"));
    Label3->setBuddy(EdtVal_tota);
    // The form a number is typed in: on the tooltip's second line, the edit being too
    // narrow to show it as a placeholder.
    for (QLineEdit* edit : {EdtCan_nove, EdtVal_tota})
        edit->setToolTip(edit->toolTip() + QLatin1Char('\n') + numberFormatHint());

    Bevel2 = placed(new QFrame, box, "Bevel2", 240, 80, 234, 54);
    Bevel2->setFrameShape(QFrame::Box);
    Bevel2->setFrameShadow(QFrame::Sunken);
    Label4 = label(box, "Label4", QStringLiteral("Fecha Pago"), 248, 88);
    Edtfec_pago = placed(new QLineEdit, box, "Edtfec_pago", 248, 104, 81, 22);
    Edtfec_pago->setToolTip(QStringLiteral("Fecha de pago"));
    Label4->setBuddy(Edtfec_pago);
    QzFecha4 = placed(new TQzFecha, box, "QzFecha4", 328, 104, 22, 23);
    QzFecha4->setToolTip(QStringLiteral("Fecha"));
    QzFecha4->setDatField(QStringLiteral("fec_pago"));
    Label5 = label(box, "Label5", QStringLiteral("Fecha Novedad"), 368, 88);
    Edtfec_real = placed(new QLineEdit, box, "Edtfec_real", 368, 104, 78, 22);
    Edtfec_real->setToolTip(QStringLiteral("Fecha de la novedad"));
    Label5->setBuddy(Edtfec_real);
    QzFecha3 = placed(new TQzFecha, box, "QzFecha3", 448, 104, 22, 23);
    QzFecha3->setToolTip(QStringLiteral("Fecha"));
    QzFecha3->setDatField(QStringLiteral("fec_real"));
    // The form a date is typed in, where it is typed; the calendars open on the typed date.
    for (QLineEdit* edit : {Edtfec_pago, Edtfec_real}) {
        edit->setPlaceholderText(dateFormatHint());
        edit->setToolTip(edit->toolTip() + QLatin1Char('\n') + dateFormatHint());
    }
    // The calendar asks for the date through this function, so it gets what is typed at that time
    // and not the text from when the form was built.
    QzFecha4->initialDate = [this] { return typedDate(Edtfec_pago); };
    QzFecha3->initialDate = [this] { return typedDate(Edtfec_real); };

    RdGrpTipo = placed(new TRadioGroup, box, "RdGrpTipo", 480, 77, 113, 57);
    RdGrpTipo->setTitle(QStringLiteral(" &Tipo de Novedad "));
    // The order is part of the meaning: checkContract stores "F" for index 0 and "V" otherwise,
    // and FormCreate preselects index 1.
    RdGrpTipo->setItems({QStringLiteral("Fija"), QStringLiteral("Variable")});
    RdGrpEstado = placed(new TRadioGroup, box, "RdGrpEstado", 608, 77, 122, 57);
    RdGrpEstado->setTitle(QStringLiteral(" &Estado Novedad "));
    // Likewise ordered: index 0 is stored as "P", any other as "D".
    RdGrpEstado->setItems({QStringLiteral("Pendiente"), QStringLiteral("Definitiva")});

    QFont arrows(QStringLiteral("Arial"));
    arrows.setPixelSize(13);
    arrows.setBold(true);
    // Makes one association button. The same key sequence supplies the shortcut and its readable
    // form in the status tip, so the two cannot disagree.
    const auto arrowButton = [&](const char* name, const char* caption, const QString& hint, int top,
                                 const QColor& colour, const QKeySequence& keys) {
        // The hint as laid out; the shortcut in the status tip.
        const QString shortcut = keys.toString(QKeySequence::NativeText);
        QToolButton* b = speedButton(box, name, QLatin1String(caption), hint, 349, top, 24);
        b->setStatusTip(shortcut);
        b->setFont(arrows);
        QPalette palette = b->palette();
        palette.setColor(QPalette::ButtonText, colour);
        b->setPalette(palette);
        // Set after speedButton has set the text, because setting a button's text resets its
        // shortcut. eventFilter compares keys with this value, so a change here is followed there.
        b->setShortcut(keys);
        return b;
    };
    IncludeBtn = arrowButton("IncludeBtn", ">", QStringLiteral("Asociar"), 168, QColor(0, 128, 0),
                             QKeySequence(Qt::CTRL | Qt::Key_Right));
    IncAllBtn = arrowButton("IncAllBtn", ">>", QStringLiteral("Asociar todos"), 204, QColor(0, 128, 0),
                            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Right));
    ExcludeBtn = arrowButton("ExcludeBtn", "<", QStringLiteral("Desasociar"), 241, QColor(255, 0, 0),
                             QKeySequence(Qt::CTRL | Qt::Key_Left));
    ExAllBtn = arrowButton("ExAllBtn", "<<", QStringLiteral("Desasociar todos"), 276, QColor(255, 0, 0),
                           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Left));
    SpeedButton6 = speedButton(box, "SpeedButton6", QString(), QString(), 349, 315, 25);
    SpeedButton6->setIcon(icons::confirm());
    SpeedButton6->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));

    // The check of the selected contracts without generating anything, and its report.
    VerificarBtn =
        speedButton(box, "VerificarBtn", QStringLiteral("?"), QStringLiteral("Verificar (Ctrl+Shift+V)"), 349, 345, 24);
    VerificarBtn->setFont(arrows);
    VerificarBtn->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    // The report lies below both grids. The include commands and the check write to it, and
    // connectHandlers lets it ask for the pending novelties.
    Informe = placed(new TCaptureReport, box, "Informe", 7, 376, 723, 160);
    SpeedButton5->setShortcut(QKeySequence(Qt::Key_F3));
}

// Sets up four grids: the contracts to choose from, the novelties being generated, the full
// contract view and the saved novelties. Of these, only the novelty grid is left open to typing.
void TFrmNmNovRL::buildGrids()
{
    QWidget* box = scrollContent();
    // dgMultiSelect matters to the commands: IncludeBtnClick, ExcludeBtnClick and
    // VerificarBtnClick work from the selected rows of these two grids.
    const unsigned options =
        dgTitles | dgIndicator | dgColumnResize | dgTabs | dgRowSelect | dgCancelOnExit | dgMultiSelect;
    const QFont titles = layoutFont();

    DBGrdEmpleado = placed(new TOrvaneDBgrid, box, "DBGrdEmpleado", 7, 150, 336, 219);
    DBGrdEmpleado->setOptions(options);
    DBGrdEmpleado->horizontalHeader()->setFont(titles);
    DBGrdEmpleado->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // This data source has no dataset yet at this point; FormCreate points it at the contracts.
    DBGrdEmpleado->setDataSource(dtsFrm);
    DBGrdEmpleado->setGridColumns({{"nro_cont", QStringLiteral("Contrato"), 60},
                                   {"cod_empl", {}, 73},
                                   {"DtfNomEmpl", {}, 198},
                                   {"DtfApeEmpl"},
                                   {"DtfCodInte"}});
    DBGrdEmpleado->setToolTip(QStringLiteral("Contratos para asociar"));

    DBGrdNovedad = placed(new TOrvaneDBgrid, box, "DBGrdNovedad", 379, 149, 351, 220);
    DBGrdNovedad->setOptions(options | dgConfirmDelete);
    DBGrdNovedad->horizontalHeader()->setFont(titles);
    DBGrdNovedad->setDataSource(DtmNmNoved->DtsNmNoved);
    const QColor face = buttonFace();
    // The layout leaves the widths of names, quantity and value open: quantity and value
    // get what their title and a value take, the names what is left of the grid, so
    // that quantity and value stay in view beside a vertical scroll bar.
    const QFontMetrics cells(font());
    const QFontMetrics heads(titles);
    const int pad = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, DBGrdNovedad) + 1) + 2;
    const int headPad = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, DBGrdNovedad) + 2;
    // The wider of the title in the header font and the sample in the cell font, each with its own
    // padding, so that neither is cut.
    const auto fitting = [&](const QString& title, const QString& sample) {
        return std::max(heads.horizontalAdvance(title) + headPad, cells.horizontalAdvance(sample) + pad);
    };
    const int quantityWidth = fitting(QStringLiteral("Cantidad"), QStringLiteral("999,99"));
    const int valueWidth = fitting(QStringLiteral("Valor"), QStringLiteral("99999999"));
    // The scroll bar's width is set aside even when none is showing, so the columns still fit once
    // the novelties outgrow the grid.
    const int room = DBGrdNovedad->width() - 2 * DBGrdNovedad->frameWidth() - 14
        - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, DBGrdNovedad);
    // What remains after the other four columns, but at least 40. With room 320, quantity 50 and
    // value 60, the names get 320 - 86 - 71 - 50 - 60 = 53; with room 290 the result of 23 is
    // raised to 40.
    const int namesWidth = std::max(40, room - 86 - 71 - quantityWidth - valueWidth);
    // The first three columns identify the novelty and stay read-only. Quantity and value start
    // open, and Habcol and Descol switch them to suit the concept.
    DBGrdNovedad->setGridColumns({{"nro_cont", QStringLiteral("Contrato"), 86, face, true},
                                  {"cod_empl", QStringLiteral("Identificación"), 71, face, true},
                                  {"DtfInfo", QStringLiteral("Nombres"), namesWidth, face, true},
                                  {"can_nove", QStringLiteral("Cantidad"), quantityWidth},
                                  {"val_cuot", QStringLiteral("Valor"), valueWidth}});
    DBGrdNovedad->setToolTip(QStringLiteral("Novedades generadas"));
    // Ctrl+Del withdraws the selected novelties as "<" does, so the contracts and the
    // selection list follow.
    DBGrdNovedad->onDeleteRows = [this] { ExcludeBtnClick(DBGrdNovedad); };

    // Tab order of the form's own controls; the radio groups by their buttons, which
    // take the focus that the group boxes do not.
    setTabChain({PageControl1, DBEDtfTipConcepto, DBEcod_conc, DBEabr_conc, DBEnom_conc, RdGrpTipo, RdGrpEstado,
                 EdtCan_nove, EdtVal_tota, Edtfec_pago, Edtfec_real, DBGrdNovedad, DBGrdEmpleado});

    // Only field names are given here, so titles and widths are left to the grid's defaults.
    std::vector<GridColumn> view;
    for (const char* name :
         {"cod_empl", "DtfNomEmpl", "DtfApeEmpl", "nro_cont", "DtfCodInte", "tip_cont", "tip_remu", "por_remu",
          "man_turn", "tip_sala",   "fec_cont",   "fec_ingr", "fec_venc",   "tip_rete", "ind_sind", "cod_carg",
          "cod_esca", "cod_cenp",   "cod_ccos",   "for_pago", "mar_tarj",   "fec_nomb", "res_nomb", "fec_pose",
          "res_pose", "cod_mdej",   "res_deja",   "fec_deja", "cod_tnom",   "cod_gpro", "cod_arbo", "ide_arbo",
          "rmt_nive", "obs_erva",   "rot_turn",   "cod_turn", "cod_gtur",   "tip_pens"})
        view.push_back({QLatin1String(name)});
    DBGFrm->setGridColumns(view);
    DBGFrm->setEditTriggers(QAbstractItemView::NoEditTriggers); // contracts are read here, never typed

    // Shows what is already saved, filled by refreshSaved. It has no multiple selection and no
    // editing, since no command here works on its rows.
    DBGrdGuardadas = new TOrvaneDBgrid(pgcFrm);
    DBGrdGuardadas->setObjectName(QStringLiteral("DBGrdGuardadas"));
    DBGrdGuardadas->setOptions(dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgTabs
                               | dgRowSelect);
    DBGrdGuardadas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrdGuardadas->horizontalHeader()->setFont(titles);
    DBGrdGuardadas->setDataSource(DtmNmNoved->DtsNmNovGuar);
    DBGrdGuardadas->setGridColumns({{"nro_cont", QStringLiteral("Contrato"), 70},
                                    {"cod_empl", QStringLiteral("Identificación"), 80},
                                    {"nom_comp", QStringLiteral("Nombres"), 220},
                                    {"can_nove", QStringLiteral("Cantidad"), 60},
                                    {"val_cuot", QStringLiteral("Valor"), 80},
                                    {"tip_nove", QStringLiteral("Tipo"), 40},
                                    {"est_nove", QStringLiteral("Estado"), 50},
                                    {"act_usua", QStringLiteral("Usuario"), 70},
                                    {"act_hora", QStringLiteral("Hora"), 130}});
    DBGrdGuardadas->setToolTip(QStringLiteral("Novedades guardadas del concepto y la fecha de pago"));
    pgcFrm->addTab(DBGrdGuardadas, QStringLiteral("&Guardadas"));
    // Shows the number of saved novelties; refreshSaved writes its text together with the list.
    pnlGuardadas = addStatusPanel("pnlGuardadas", 90);
}

// Connects the controls to their handlers and the novelty dataset to its check and to the report.
// The lambdas capture the form; the destructor removes the BeforePost one from the data module's
// dataset.
void TFrmNmNovRL::connectHandlers()
{
    // The entry edits' exit checks, and the association shortcuts in every edit.
    for (QLineEdit* edit : scrollContent()->findChildren<QLineEdit*>())
        edit->installEventFilter(this);
    // A typed code goes through chooseTypedConcept and selects a concept; it does not change the
    // code of the current one.
    DBEcod_conc->setOnEdited([this](const QString& typed) { chooseTypedConcept(typed); });
    // A corrected novelty is posted only within its concept's limits, whatever posts it.
    DtmNmNoved->QryNmNoved->setBeforePost([this](SClientDataSet&) { checkNoveltyRow(); });
    // The report follows the novelty grid: withdrawn, discarded and corrected rows.
    Informe->setPendingSource([this] { return pendingNovelties(); });
    SClientDataSet* novelties = DtmNmNoved->QryNmNoved;
    // These signals can come row by row during a walk. Each one just files a request with
    // m_reportLater and does not rebuild the report on the spot.
    for (auto signal : {&SClientDataSet::rowsInserted, &SClientDataSet::rowsRemoved, &SClientDataSet::dataReset})
        connect(novelties, signal, this, [this] { m_reportLater.request(); });
    connect(novelties, &SClientDataSet::rowChanged, this, [this](int) { m_reportLater.request(); });
    // Runs the handler inside the application's guard, because an exception must not travel
    // through Qt's signal delivery. The button is passed on as the sender.
    const auto on = [this](QToolButton* button, void (TFrmNmNovRL::*handler)(QObject*)) {
        connect(button, &QToolButton::clicked, this,
                [this, button, handler] { Application().guard([&] { (this->*handler)(button); }); });
    };
    on(SpeedButton5, &TFrmNmNovRL::SpeedButton5Click);
    on(IncludeBtn, &TFrmNmNovRL::IncludeBtnClick);
    on(IncAllBtn, &TFrmNmNovRL::IncAllBtnClick);
    on(ExcludeBtn, &TFrmNmNovRL::ExcludeBtnClick);
    on(ExAllBtn, &TFrmNmNovRL::ExAllBtnClick);
    on(SpeedButton6, &TFrmNmNovRL::SpeedButton6Click);
    on(VerificarBtn, &TFrmNmNovRL::VerificarBtnClick);
    QzFecha4->onClick = [this] { QzFecha4Click(QzFecha4); };
    QzFecha3->onClick = [this] { QzFecha3Click(QzFecha3); };
    DBGrdNovedad->onColEnter = [this] { DBGrdNovedadColEnter(DBGrdNovedad); };
    DBGrdNovedad->onColExit = [this] { DBGrdNovedadColExit(DBGrdNovedad); };
    DBGrdEmpleado->onDrawColumnCell = [this](const QRect& rect, int dataCol, const GridColumn& column,
                                             QStyle::State state) {
        DBGrdEmpleadoDrawColumnCell(DBGrdEmpleado, rect, dataCol, column, state);
    };
}

// Watches the line edits for two things: the association shortcuts, which an edit would otherwise
// take for itself, and the loss of focus, which starts the exit check of the four header edits.
bool TFrmNmNovRL::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // A line edit claims Ctrl+(Shift+)Left and Right for moving by words; here they
        // are the association commands, from wherever the focus is.
        const QKeySequence keys(static_cast<QKeyEvent*>(event)->keyCombination());
        for (const QToolButton* button : {IncludeBtn, IncAllBtn, ExcludeBtn, ExAllBtn})
            if (keys == button->shortcut()) {
                // Qt asks with this event whether the edit wants the key. Left ignored, and kept
                // from the edit by returning true, it goes on to the button's shortcut.
                event->ignore();
                return true;
            }
    }
    // While m_refocusing is set, a loss of focus starts no exit check.
    if (event->type() == QEvent::FocusOut && !m_refocusing) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Leaving the window or opening a popup is not leaving the edit.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            // The exit checks may throw, and an exception must not leave an event filter, so they
            // run inside the guard. The event still goes on to the base class, so the edit learns
            // that it lost the focus.
            Application().guard([&] {
                if (watched == EdtCan_nove)
                    EdtCan_noveExit(EdtCan_nove);
                else if (watched == EdtVal_tota)
                    EdtVal_totaExit(EdtVal_tota);
                else if (watched == Edtfec_pago)
                    Edtfec_pagoExit(Edtfec_pago);
                else if (watched == Edtfec_real)
                    Edtfec_realExit(Edtfec_real);
            });
        }
    }
    return TfrmFormaMaestro::eventFilter(watched, event);
}

// Binds the contracts, runs the base class's set-up, chooses the concept query for this user,
// gives the header its first values and then opens the datasets. The saved list comes last because
// it needs an open concept query and a payment date.
void TFrmNmNovRL::FormCreate(QObject* sender)
{
    TDtmNmNoved& dm = *DtmNmNoved;
    dtsFrm->setDataSet(dm.QryNmContr);
    DBQbe1->SetDataset(dm.QryNmContr);
    gStNombProg = QStringLiteral("VeVaZaroz");
    TfrmFormaMaestro::FormCreate(sender);

    // The user's row is read first, because its tip_usua decides which of the two concept queries
    // is used.
    dm.QryGnUsuar->params()[0].setAsString(gStCodiUsua);
    dm.QryGnUsuar->open();
    dm.QryNmConce->close();
    dm.QryNmConce->clearSql();
    // A user of type "D" sees the company's concepts without a grant; others see those listed for
    // them in nm_uconc. Both queries keep to res_sald 'N' and return the same columns, so the
    // fields bound to them work with either.
    if (dm.QryGnUsuar->fieldByName(u"tip_usua").asString() == QLatin1String("D")) {
        dm.QryNmConce->setSql(
            {QStringLiteral(
                 "select  a.cod_empr,a.cod_conc,nom_conc,res_sald,cap_como,exi_ccos,exi_terc,val_maxi,val_mini,"),
             QStringLiteral("abr_conc,tip_conc,a.act_usua,a.act_esta,a.act_hora "),
             QStringLiteral("from    nm_conce a  "), QStringLiteral("where   a.cod_empr = :pCodEmpr  "),
             QStringLiteral(" and     a.res_sald = 'N'"), QStringLiteral("order by nom_conc ")});
    } else {
        // Only the concepts granted to the user; the company stays the first parameter.
        dm.QryNmConce->setSql(
            {QStringLiteral(
                 "select  a.cod_empr,a.cod_conc,nom_conc,res_sald,cap_como,exi_ccos,exi_terc,val_maxi,val_mini,"),
             QStringLiteral("abr_conc,tip_conc,a.act_usua,a.act_esta,a.act_hora "),
             QStringLiteral("from    nm_conce a, nm_uconc b  "), QStringLiteral("where   a.cod_empr = :pcodempr  "),
             QStringLiteral(" and     b.cod_empr = a.cod_empr "), QStringLiteral(" and     b.cod_conc = a.cod_conc "),
             QStringLiteral(" and     b.cod_usua = :pcodusua "), QStringLiteral(" and     a.res_sald = 'N'"),
             QStringLiteral("order by nom_conc ")});
        // Parameters are numbered in the order they appear in the text, so :pcodusua must remain
        // second. The first one, the company, is set by ReabrirConsultas before the query opens.
        dm.QryNmConce->params()[1].setAsString(gStCodiUsua);
    }
    // Created before the form can be used, since the include, exclude and check commands
    // dereference it without a test.
    gLstEmpleados = std::make_unique<TListaEmpleados>();
    Edtfec_pago->setText(dateToStr(QDate::currentDate()));
    Edtfec_real->setText(dateToStr(QDate::currentDate()));
    // Starts with "Variable" and "Definitiva", which checkContract stores as "V" and "D".
    RdGrpTipo->setItemIndex(1);
    RdGrpEstado->setItemIndex(1);
    SetupControles();
    ReabrirConsultas();
    refreshSaved();
}

void TFrmNmNovRL::SetupControles()
{
    // Rows here are generated, not typed: no new or deleted contracts, and nothing to
    // print or export from this form.
    for (const char* name : {"mnuNuevo", "mnuEliminar", "mnuImprimir", "mnuExportar"})
        if (QAction* action = menuAction(QLatin1String(name)))
            action->setEnabled(false);
    OvNvgdrFrm->button(TOvNavegador::Insert)->setEnabled(false);
    OvNvgdrFrm->button(TOvNavegador::Delete)->setEnabled(false);
}

// Opens the company's datasets again, on creation and after a change of company. All six are
// closed before a parameter changes, so none is open for one company while another already shows
// the next.
void TFrmNmNovRL::ReabrirConsultas()
{
    TDtmNmNoved& dm = *DtmNmNoved;
    for (SClientDataSet* ds :
         {dm.QryNmNConc, dm.QryNmNoved, dm.QryNmGprot, dm.QryCargos, dm.QryEmpleados, dm.QryNmConce})
        ds->close();
    const int company = Application().Tag();
    // Relies on the company being the first parameter in each of these queries. The user's code in
    // the second parameter of the concept query is not touched.
    for (SClientDataSet* ds :
         {dm.QryNmGprot, dm.QryNmNConc, dm.QryNmNoved, dm.QryEmpleados, dm.QryNmConce, dm.QryCargos})
        ds->params()[0].setAsInteger(company);
    for (SClientDataSet* ds :
         {dm.QryNmGprot, dm.QryNmNConc, dm.QryNmConce, dm.QryNmNoved, dm.QryEmpleados, dm.QryCargos})
        ds->open();
}

void TFrmNmNovRL::cmbEmpresaChange(QObject* sender)
{
    // The base class handles the change first; the company is read from the application's tag
    // after that, inside ReabrirConsultas.
    TfrmFormaMaestro::cmbEmpresaChange(sender);
    // The report's lines are the other company's.
    Informe->clear();
    ReabrirConsultas();
    // Needs the reopened concept query, whose current row decides which amount may be typed. It
    // also clears both amounts, which belonged to the former company's concept.
    EvaluaConcepto();
    refreshSaved();
}

QString TFrmNmNovRL::CodiUsua() const
{
    return gStCodiUsua;
}

// Brings the saved list and its count in line with the current concept and payment date. Without
// an open query, a concept or a valid date, the list is closed and the count shows 0, so rows of
// an earlier choice do not linger.
void TFrmNmNovRL::refreshSaved()
{
    TDtmNmNoved& dm = *DtmNmNoved;
    const QDate payment = typedDate(Edtfec_pago);
    if (!dm.QryNmConce->active() || dm.QryNmConce->isEmpty() || !payment.isValid()) {
        dm.closeSavedList();
        pnlGuardadas->setText(QStringLiteral("Guardadas: 0"));
        return;
    }
    // The payment goes in as a pure date: typedDate has dropped any time typed after it.
    dm.openSavedList(Application().Tag(), dm.QryNmConcecod_conc->asInteger(), makeDateTime(payment));
    pnlGuardadas->setText(QStringLiteral("Guardadas: %1").arg(dm.QryNmNovGuar->recordCount()));
}

void TFrmNmNovRL::changesSaved()
{
    // After a save the list on the saved tab is out of date, so it is read again.
    refreshSaved();
}

void TFrmNmNovRL::changesRestored()
{
    // Novelties of an earlier run put back as pending are in the grid: an include
    // passes over their contracts, as over those included in this run.
    SClientDataSet& n = *DtmNmNoved->QryNmNoved;
    // The loop moves the novelties' cursor over all rows; the views are held still meanwhile.
    const SuspendedControls views(n);
    for (n.first(); !n.eof(); n.next()) {
        const double codEmpl = DtmNmNoved->QryNmNovedcod_empl->asFloat();
        const QString nroCont = n.fieldByName(u"nro_cont").asString();
        // The list is keyed by contract and employee, not by concept, so two novelties of one
        // contract give a single entry.
        if (BuscarEmpleado(*gLstEmpleados, nroCont, codEmpl) < 0)
            gLstEmpleados->addObject(floatToStr(codEmpl), std::make_unique<TRegEmpleado>(codEmpl, nroCont));
    }
    // The loop ended past the last row; this leaves a real row current when there is one.
    n.first();
}

void TFrmNmNovRL::changesCancelled()
{
    // The novelties went: their contracts may be included again, as after "<<".
    gLstEmpleados->clear();
}

// Copies the header as it stands when a report begins, so later typing does not alter what that
// run is said to have used.
TCaptureReport::Context TFrmNmNovRL::reportContext() const
{
    const TDtmNmNoved& dm = *DtmNmNoved;
    TCaptureReport::Context c;
    c.company = cmbEmpresa->currentText();
    // active() is tested first, since the concept's fields are read only from an open query that
    // has a row. The name has the form "120 - Prima", the code followed by the trimmed
    // description.
    if (dm.QryNmConce->active() && !dm.QryNmConce->isEmpty())
        c.conceptName = QStringLiteral("%1 - %2").arg(dm.QryNmConcecod_conc->asString(),
                                                      dm.QryNmConce->fieldByName(u"nom_conc").asString().trimmed());
    c.paymentDate = Edtfec_pago->text();
    c.noveltyDate = Edtfec_real->text();
    // Gives an empty value, not zero, for an edit that is disabled, blank or not a number, so the
    // report can tell "not used" from a typed 0.
    const auto number = [](const QLineEdit* edit) -> QVariant {
        if (!edit->isEnabled() || edit->text().isEmpty())
            return {};
        try {
            return strToFloat(edit->text());
        } catch (const std::exception&) {
            return {};
        }
    };
    c.quantity = number(EdtCan_nove);
    c.value = number(EdtVal_tota);
    c.user = CodiUsua();
    c.time = now();
    return c;
}

// Collects quantity and value for each pending novelty, keyed by employee, contract and concept.
// The rows are read by number and not by moving the cursor, so the report can ask while a walk or
// a correction is under way.
TCaptureReport::PendingNovelties TFrmNmNovRL::pendingNovelties() const
{
    TCaptureReport::PendingNovelties pending;
    SClientDataSet& novelties = *DtmNmNoved->QryNmNoved;
    // The dataset is closed for a moment while ReabrirConsultas runs; the result is then empty.
    if (!novelties.active())
        return pending;
    const Field& codEmpl = novelties.fieldByName(u"cod_empl");
    const Field& nroCont = novelties.fieldByName(u"nro_cont");
    const Field& codConc = novelties.fieldByName(u"cod_conc");
    const Field& quantity = novelties.fieldByName(u"can_nove");
    const Field& value = novelties.fieldByName(u"val_cuot");
    const int rows = novelties.displayRowCount();
    pending.reserve(rows);
    for (int row = 0; row < rows; ++row)
        pending.insert({novelties.displayValue(row, codEmpl).toDouble(),
                        novelties.displayValue(row, nroCont).toString(), novelties.displayValue(row, codConc).toInt()},
                       {novelties.displayValue(row, quantity), novelties.displayValue(row, value)});
    return pending;
}

void TFrmNmNovRL::prepareSave()
{
    // A novelty left half-written by a failed insertion is never saved.
    DtmNmNoved->dropUnfinishedNovelty();
}

// Position of a field's column in the grid. A missing column raises an error and does not return
// -1, so callers can use the result as an index directly.
int IndiceColumna(TOrvaneDBgrid& grid, const QString& name)
{
    for (int i = 0; i < grid.columnCountOfGrid(); ++i)
        if (grid.gridColumn(i).fieldName == name)
            return i;
    throw Exception(QStringLiteral("La grilla %1 no tiene una columna %2").arg(grid.objectName(), name));
}

// Position of a field counting only the columns that have a field in the dataset. It can be lower
// than IndiceColumna's result: with columns A, B and C, where A has no field, C is 1 here and 2
// there.
int IndiceCampo(TOrvaneDBgrid& grid, const QString& name)
{
    SClientDataSet* ds = grid.dataSet();
    // The fields are looked up in the open dataset, so a grid without one is refused with its own
    // message.
    if (!ds || !ds->active())
        throw Exception(QStringLiteral("La grilla %1 no tiene datos abiertos").arg(grid.objectName()));
    int dataColumn = 0;
    for (int i = 0; i < grid.columnCountOfGrid(); ++i) {
        Field* field = ds->findField(grid.gridColumn(i).fieldName);
        if (!field)
            continue;
        if (field->fieldName() == name)
            return dataColumn;
        // Reached only for a column that has a field, which is what makes this count differ from
        // |i|.
        ++dataColumn;
    }
    throw Exception(QStringLiteral("La grilla %1 no tiene un campo %2").arg(grid.objectName(), name));
}

void TFrmNmNovRL::SpeedButton5Click(QObject*)
{
    // The choice writes into a row being corrected (Descol): the correction goes in first.
    if (!commitGridEdits())
        return;
    // Both columns are opened before the choice because EvaluaConcepto only locks. Without this,
    // the column locked for the previous concept would stay locked under the next.
    Habcol(QStringLiteral("can_nove"));
    Habcol(QStringLiteral("val_cuot"));
    ShowModal(*FrmBuscar);
    // Called whatever way the search was closed: the columns were opened above, and the lock for
    // the concept now current has to be put back.
    conceptChosen();
}

// The steps that follow any choice of concept, searched or typed. The selection list is emptied
// because its entries do not say which concept they were made for, and the saved list is read for
// the new concept.
void TFrmNmNovRL::conceptChosen()
{
    EvaluaConcepto();
    gLstEmpleados->clear();
    DtmNmNoved->QryNmContr->cancelUpdates();
    refreshSaved();
}

void TFrmNmNovRL::chooseTypedConcept(const QString& typed)
{
    SClientDataSet& concepts = *DtmNmNoved->QryNmConce;
    bool number = false;
    // Surrounding blanks are removed first, so " 120 " gives 120, while "12a" leaves |number|
    // false and changes nothing.
    const int code = trimText(typed).toInt(&number);
    // As in the search, a code that is not in the user's list finds nothing and the
    // list stays where it was; the edit then shows that concept's code again.
    if (!number || !concepts.active()
        || concepts.lookup(QStringLiteral("cod_conc"), {code}, QStringLiteral("cod_conc")).isNull())
        return;
    // Asked after the code is known to exist, so a mistyped code does not disturb a correction in
    // the grid. The locate further down would move the concept, so it must wait until the
    // correction is in.
    if (!commitGridEdits())
        return;
    Habcol(QStringLiteral("can_nove"));
    Habcol(QStringLiteral("val_cuot"));
    // The lookup above found the code without moving the list; this makes it the current concept,
    // which conceptChosen reads.
    concepts.locate(QStringLiteral("cod_conc"), {code});
    conceptChosen();
}

// Adapts the form to the concept's cap_como: "V" takes a value and locks the quantity, "C" takes a
// quantity and locks the value, in both the header edits and the novelty grid.
void TFrmNmNovRL::EvaluaConcepto()
{
    const QString mode = DtmNmNoved->QryNmConce->fieldByName(u"cap_como").asString();
    if (mode == QLatin1String("V")) {
        Descol(QStringLiteral("can_nove"));
        paintEdit(EdtCan_nove, false);
        paintEdit(EdtVal_tota, true);
    } else if (mode == QLatin1String("C")) {
        Descol(QStringLiteral("val_cuot"));
        paintEdit(EdtCan_nove, true);
        paintEdit(EdtVal_tota, false);
    }
    // Cleared for any concept, so an amount typed for the previous one is not applied to this. The
    // locked edit stays empty and is read as 0 by convertHeader.
    EdtCan_nove->clear();
    EdtVal_tota->clear();
}

// Opens a column of the novelty grid for typing and shows this by its background; Descol is its
// counterpart.
void TFrmNmNovRL::Habcol(const QString& NomField)
{
    GridColumn& column = DBGrdNovedad->gridColumn(IndiceColumna(*DBGrdNovedad, NomField));
    column.color = infoBackground();
    column.readOnly = false;
    // The column was changed in place through a reference, so the grid has to be told.
    DBGrdNovedad->gridColumnsChanged();
}

// Locks a column and, if a novelty is being edited, sets that field to 0, so the row keeps no
// amount the concept does not take. Callers commit pending edits beforehand when the clerk's
// correction is to be kept.
void TFrmNmNovRL::Descol(const QString& NomField)
{
    GridColumn& column = DBGrdNovedad->gridColumn(IndiceColumna(*DBGrdNovedad, NomField));
    column.color = kSilver;
    column.readOnly = true;
    DBGrdNovedad->gridColumnsChanged();
    SClientDataSet& novelties = *DtmNmNoved->QryNmNoved;
    // A field can be written only in these two states. In any other state the rows already posted
    // are left as they are.
    if (novelties.state() == DataSetState::Edit || novelties.state() == DataSetState::Insert) {
        IndiceCampo(*DBGrdNovedad, NomField); // the grid shows the field, or this raises
        novelties.fieldByName(NomField).setAsInteger(0);
    }
}

// Moves the clerk past a locked column and keeps a novelty from carrying both a quantity and a
// value. The selected column is asked again after each move, so a step from can_nove onto val_cuot
// is treated as an entry into val_cuot.
void TFrmNmNovRL::DBGrdNovedadColEnter(QObject*)
{
    TOrvaneDBgrid& grid = *DBGrdNovedad;
    const auto selectedField = [&] { return grid.gridColumn(grid.selectedIndex()).fieldName; };
    const auto moveRight = [&] {
        // On the last column the selection stays where it is. With the five columns set in
        // buildGrids, val_cuot has index 4, and 4 + 1 is not below 5.
        if (grid.selectedIndex() + 1 < grid.columnCountOfGrid())
            grid.setSelectedIndex(grid.selectedIndex() + 1);
    };
    if (selectedField() == QLatin1String("can_nove")
        && grid.gridColumn(IndiceColumna(grid, QStringLiteral("can_nove"))).readOnly)
        moveRight();
    if (selectedField() == QLatin1String("val_cuot")) {
        if (grid.gridColumn(IndiceColumna(grid, QStringLiteral("val_cuot"))).readOnly)
            moveRight();
        SClientDataSet& novelties = *DtmNmNoved->QryNmNoved;
        // A quantity above 0 means that the value is not typed: with can_nove at 8, val_cuot is
        // set to 0. With no quantity, the value is left for the clerk to enter. The tests for an
        // open, non-empty dataset come first because the field is read from the current row.
        if (novelties.active() && !novelties.isEmpty() && novelties.fieldByName(u"can_nove").asFloat() > 0) {
            // The rule writes whatever the row's state: the row is put into edit state first.
            novelties.edit();
            novelties.fieldByName(u"val_cuot").setAsInteger(0);
            moveRight();
        }
    }
}

} // namespace orvane
