// SPDX-License-Identifier: Apache-2.0
// The module as a host meets it: the built DUzOzaru.so, through dlopen.

#include "tests/support/test_database.h"

#include "module/framework/application.h"
#include "module/framework/login_values.h"
#include "module/include/duzozaru.h"
#include "platform/com/bstr.h"
#include "platform/rtl/exception.h"
#include "server/schema/demo_data.h"
#include "server/schema/schema.h"
#include "server/schema/schema_version.h"

#include <QApplication>
#include <QDialog>
#include <QRegularExpression>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace orvane;

namespace orvane::test {
namespace {

// The types come from the declarations in duzozaru.h, so a changed signature there changes the
// calls here too. decltype evaluates nothing, so the functions themselves are reached only through
// the pointers that dlsym fills in.
struct Entries {
    decltype(&OvOpLoadDll) load;
    decltype(&OvOpLoadDllW) loadW;
    decltype(&OvOpUnLoadDll) unload;
    decltype(&CambiarTamano) resize;
    decltype(&CambiarTamanoW) resizeW;
    decltype(&CambiarAltura) height;
    decltype(&getServerGuidNet) guid;
    decltype(&getServerNameNet) name;
    decltype(&getServerPublicT) token;
    decltype(&getServerGuidNetW) guidW;
    decltype(&getServerNameNetW) nameW;
    decltype(&getServerPublicTW) tokenW;
};

// Opens the built library once for the suite and calls it only through the looked-up entries,
// while each test gets its own database with a fresh schema and one user. A load takes eight
// texts, fills the global login values and returns a window handle, which the tests turn back into
// a QWidget. Those globals and the loaded module are shared by the whole process, so every test
// ends with an unload, and a second load needs an unload before it.
class ModuleEntryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // RTLD_NOW resolves the library's undefined functions here, so an unresolved one fails
        // with dlerror() instead of in the middle of a test. RTLD_LOCAL keeps its symbols out of
        // the lookup of libraries loaded later.
        s_handle = dlopen(DUZOZARU_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(s_handle, nullptr) << dlerror();
        // slot is deduced as a reference to a function pointer, so the reference is stripped
        // before the cast from dlsym's void*. A failed ASSERT leaves only the lambda, and the
        // remaining names are still looked up.
        const auto get = [](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(s_handle, name));
            ASSERT_NE(reinterpret_cast<void*>(slot), nullptr) << name;
        };
        get(e.load, "OvOpLoadDll");
        get(e.loadW, "OvOpLoadDllW");
        get(e.unload, "OvOpUnLoadDll");
        get(e.resize, "CambiarTamano");
        get(e.resizeW, "CambiarTamanoW");
        get(e.height, "CambiarAltura");
        get(e.guid, "getServerGuidNet");
        get(e.name, "getServerNameNet");
        get(e.token, "getServerPublicT");
        get(e.guidW, "getServerGuidNetW");
        get(e.nameW, "getServerNameNetW");
        get(e.tokenW, "getServerPublicTW");
    }

    void SetUp() override
    {
        QLocale::setDefault(QLocale(QStringLiteral("es_CO")));
        auto backend = m_db.open();
        server::createSchema(*backend);
        server::seedDemo(*backend, {{"SUPERV", "Supervisora", "D", "clave-s"}});
    }

    // Runs even when the body has already unloaded or never loaded, so unload has to accept being
    // called with nothing loaded.
    void TearDown() override { e.unload(); }

    // The nine load arguments as the W family takes them.
    std::vector<std::u16string> texts(const QString& password = QStringLiteral("clave-s"), const QString& filter = {},
                                      const QString& version = QStringLiteral(" 2.5 ; 2026-12-01 ")) const
    {
        // The order is fixed, and tests overwrite single positions: 0 protocol, 3 user, 4
        // password, 5 company, 6 filter, 7 version. The default version text has blanks around
        // both halves to show that the split at ";" does not trim them.
        return {u"sqlite",
                m_db.params().alias.toStdU16String(),
                u"",
                u"SUPERV",
                password.toStdU16String(),
                u"1",
                filter.toStdU16String(),
                version.toStdU16String()};
    }

    // Passes a null pointer at position nullAt; the default -1 matches no index, so all eight
    // texts go through. The pointers borrow from t, which must live until the call returns. A
    // temporary from texts() does, as it lasts to the end of the full expression.
    std::uint32_t loadW(const std::vector<std::u16string>& t, int nullAt = -1)
    {
        const char16_t* p[8];
        for (int i = 0; i < 8; ++i)
            p[i] = i == nullAt ? nullptr : t[std::size_t(i)].c_str();
        return e.loadW(0, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    }

    // A snapshot by value, so a later unload or load cannot alter it. The parameter list is joined
    // into one text to fit the comparison, and the password is not among the values.
    static QStringList loginValues()
    {
        return {gStProtocolo,      gStAliasCnx,   gStParSrv,         gStParUsu,
                gStParEmp,         gStParHpv,     gStVersionCliente, gStFechaCliente,
                gStServerGUID,     gStServerName, gStServerGUIDNet,  gStServerNameNet,
                gStPublicKeyToken, gStNombProg,   gStCodiUsua,       gSlParams.join(QLatin1Char('|'))};
    }

    static inline void* s_handle = nullptr;
    // Static, so lambdas without a capture can call the entries too.
    static inline Entries e{};
    TestDatabase m_db{QStringLiteral("sqlite")};
};

TEST_F(ModuleEntryTest, IdentityEntriesAnswerBeforeDuringAndAfterALoad)
{
    const auto check = [] {
        // The variable is both input and output: the entry frees the old string and stores a new
        // one. Freeing "previous" here as well would free it twice.
        BSTR name = SysAllocString(u"previous"); // freed by the entry
        BSTR returned = e.name(&name);
        // The result and the variable are the same string, so one SysFreeString releases both.
        EXPECT_EQ(returned, name);
        EXPECT_EQ(QString::fromUtf16(name, SysStringLen(name)), QStringLiteral("ZuZiRurErUZ.VeVaZarOz"));
        SysFreeString(name);
        BSTR guid = nullptr;
        e.guid(&guid);
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"))
                .match(QString::fromUtf16(guid, SysStringLen(guid)))
                .hasMatch());
        BSTR token = nullptr;
        e.token(&token);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{16}$")).match(QString::fromUtf16(token)).hasMatch());
        // The W entries hand out plain pointers that the caller does not free, unlike the BSTR
        // ones above.
        const char16_t* w = nullptr;
        EXPECT_EQ(e.nameW(&w), w);
        EXPECT_EQ(QString::fromUtf16(w), QStringLiteral("ZuZiRurErUZ.VeVaZarOz"));
        const char16_t* g = nullptr;
        e.guidW(&g);
        EXPECT_EQ(QString::fromUtf16(g), QString::fromUtf16(guid, SysStringLen(guid)));
        const char16_t* t = nullptr;
        e.tokenW(&t);
        EXPECT_EQ(QString::fromUtf16(t), QString::fromUtf16(token));
        EXPECT_EQ(e.nameW(nullptr), w); // no variable: only the result
        SysFreeString(guid);
        SysFreeString(token);
    };
    check();
    ASSERT_NE(loadW(texts()), 0u);
    check();
    EXPECT_EQ(gStServerNameNet, QStringLiteral("ZuZiRurErUZ.VeVaZarOz"));
    EXPECT_NE(gStServerGUID, gStServerGUIDNet);
    EXPECT_EQ(gStServerName, QStringLiteral("VeVaZarOz.VeVaZarozDmr"));
    e.unload();
    check();
}

TEST_F(ModuleEntryTest, BothLoadEntriesLeaveTheSameStateAndTheSameWindow)
{
    // The filter is split by its quotes: uno becomes a parameter in gSlParams, and the quoted part
    // goes to gStParHpv without its quotes.
    const std::vector<std::u16string> t =
        texts(QStringLiteral("clave-s"), QStringLiteral("uno \"AND cod_ccos = 101\""));
    const std::uint32_t wide = loadW(t);
    ASSERT_NE(wide, 0u);
    const QStringList afterW = loginValues();
    const QString classW = QString::fromLatin1(QWidget::find(WId(wide))->metaObject()->className());
    // The first module has to go before the plain entry can load, since a load on top of another
    // raises.
    e.unload();

    BSTR b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = SysAllocString(t[std::size_t(i)].c_str());
    // The first argument is 7 here and 0 in loadW(), yet the states must match, so it has no
    // effect on the compared values.
    const std::uint32_t plain = e.load(7, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
    ASSERT_NE(plain, 0u);
    EXPECT_EQ(loginValues(), afterW);
    EXPECT_EQ(QString::fromLatin1(QWidget::find(WId(plain))->metaObject()->className()), classW);
    EXPECT_EQ(classW, QStringLiteral("orvane::TFrmNmNovRL"));
    // The caller's strings were copied, not taken or changed.
    for (int i = 0; i < 8; ++i) {
        // SysStringLen reads the stored length, so the comparison covers the whole string and not
        // just the part before a terminator.
        EXPECT_EQ(std::u16string(b[i], SysStringLen(b[i])), t[std::size_t(i)]) << i;
        SysFreeString(b[i]);
    }
    EXPECT_EQ(gSlParams, QStringList{QStringLiteral("uno")});
    EXPECT_EQ(gStParHpv, QStringLiteral("AND cod_ccos = 101"));
    EXPECT_EQ(gStVersionCliente, QStringLiteral(" 2.5 "));
    EXPECT_EQ(gStFechaCliente, QStringLiteral(" 2026-12-01 "));
    EXPECT_EQ(gStCodiUsua, QStringLiteral("SUPERV"));
}

TEST_F(ModuleEntryTest, NullArgumentsReadAsEmptyTexts)
{
    // Arguments 2 to 8 (positions 0 to 6 here); each null one is stored as empty.
    QString* values[] = {&gStProtocolo, &gStAliasCnx, &gStParSrv, &gStParUsu, &gStParPas, &gStParEmp, &gStParHpv};
    // Each global is first set to "stale", so an empty value afterwards can only come from this
    // round. Server and filter (positions 2 and 6) are empty in texts() anyway, so a null there
    // asks for nothing new and the load may succeed.
    for (int at = 0; at < 7; ++at) {
        *values[at] = QStringLiteral("stale");
        try {
            if (loadW(texts(), at) != 0)
                e.unload();
        } catch (const std::exception&) {
            // protocol, alias, user, password or company missing: the login fails
        }
        EXPECT_TRUE(values[at]->isEmpty()) << at;
        e.unload();
    }
    // No ";" in the version: all of it is the version, the date is empty.
    ASSERT_NE(loadW(texts(QStringLiteral("clave-s"), {}, QStringLiteral("3.1"))), 0u);
    EXPECT_EQ(gStVersionCliente, QStringLiteral("3.1"));
    EXPECT_TRUE(gStFechaCliente.isEmpty());
}

TEST_F(ModuleEntryTest, BlankFilterLeavesTheParametersAlone)
{
    // Set before the load to show that a filter of blanks does not clear the list. The raw blanks
    // are still stored in gStParHpv. The later filter "a b" replaces both: the list becomes a and
    // b, and the condition becomes empty.
    gSlParams = QStringList{QStringLiteral("antes")};
    ASSERT_NE(loadW(texts(QStringLiteral("clave-s"), QStringLiteral(" \t "))), 0u);
    EXPECT_EQ(gSlParams, QStringList{QStringLiteral("antes")});
    EXPECT_EQ(gStParHpv, QStringLiteral(" \t "));
    e.unload();
    ASSERT_NE(loadW(texts(QStringLiteral("clave-s"), QStringLiteral("a b"))), 0u);
    EXPECT_EQ(gSlParams, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(gStParHpv.isEmpty());
}

TEST_F(ModuleEntryTest, ResizeEntriesAgree)
{
    e.resize(500, 400); // nothing loaded: nothing happens
    e.resizeW(QStringLiteral("500"), QStringLiteral("400"));
    e.height(300);
    const std::uint32_t handle = loadW(texts());
    QWidget* window = QWidget::find(WId(handle));
    ASSERT_NE(window, nullptr);
    e.resize(640, 480);
    EXPECT_EQ(window->size(), QSize(640, 480));
    // A negative size is taken as 0 rather than refused, so "700" and "-12" give 700 x 0.
    e.resizeW(QStringLiteral("700"), QStringLiteral("-12"));
    EXPECT_EQ(window->size(), QSize(700, 0));
    // A leading plus sign is accepted, but the leading blank in " 800" below is not.
    e.resizeW(QStringLiteral("+720"), QStringLiteral("510"));
    EXPECT_EQ(window->size(), QSize(720, 510));
    EXPECT_THROW(e.resizeW(QStringLiteral("ancho"), QStringLiteral("480")), EConvertError);
    // The width is valid here and only the height fails. The size stays 720 x 510, so both texts
    // are converted before anything is resized.
    EXPECT_THROW(e.resizeW(QStringLiteral("800"), QStringLiteral("alto")), EConvertError);
    EXPECT_THROW(e.resizeW(QStringLiteral(" 800"), QStringLiteral("600")), EConvertError);
    EXPECT_EQ(window->size(), QSize(720, 510)); // nothing resized
    // Changes the height alone: the width stays at 720.
    e.height(333);
    EXPECT_EQ(window->size(), QSize(720, 333));
}

// Sizes no screen shows are held at the largest one (16384 a side), and the window
// paints at them: a million a side once crashed inside Qt's painting.
TEST_F(ModuleEntryTest, HugeResizeRequestsAreHeldToTheLargestScreen)
{
    QWidget* window = QWidget::find(WId(loadW(texts())));
    ASSERT_NE(window, nullptr);
    // A hidden widget is not painted, so without this the repaint in the loop would prove nothing.
    window->show();
    // The cases run in order on one window and build on each other. "height 40000" expects a width
    // of 1000 because the case before it set 1000 x 700. 16385 is the first value over the limit
    // and must come back as 16384.
    const struct {
        std::function<void()> request;
        const char* what;
        const char* size;
    } cases[] = {
        {[] { e.resize(1000000, 600); }, "1000000 x 600", "16384 x 600"},
        {[] { e.resizeW(QStringLiteral("900"), QStringLiteral("2147483647")); }, "\"900\" x \"2147483647\"",
         "900 x 16384"},
        {[] { e.resize(1000, 700); }, "1000 x 700", "1000 x 700"},
        {[] { e.height(40000); }, "height 40000", "1000 x 16384"},
        {[] { e.resize(16385, 500); }, "16385 x 500", "16384 x 500"},
        {[] { e.resizeW(QStringLiteral("1000000"), QStringLiteral("1000000")); }, "\"1000000\" x \"1000000\"",
         "16384 x 16384"},
    };
    for (const auto& c : cases) {
        c.request();
        // Forces painting at the new size before the next request replaces it.
        window->repaint();
        QApplication::processEvents();
        EXPECT_EQ(QStringLiteral("%1 x %2").arg(window->width()).arg(window->height()).toStdString(), c.size) << c.what;
    }
}

TEST_F(ModuleEntryTest, AWrongPasswordRaisesAndLeavesNoWindow)
{
    // The assignment happens only if the call returns, so an untouched 12345 shows that the error
    // came out as an exception and not as a handle.
    std::uint32_t handle = 12345;
    try {
        handle = loadW(texts(QStringLiteral("mala")));
        FAIL() << "loaded";
    } catch (const Exception& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Usuario o contraseña incorrectos"));
    }
    EXPECT_EQ(handle, 12345u);
    // The form may have been created before the login failed, so the top-level widgets are
    // searched for one left behind.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_NE(w->objectName(), QStringLiteral("FrmNmNovRL"));
    // The host may try again without unloading first.
    EXPECT_NE(loadW(texts()), 0u);
}

TEST_F(ModuleEntryTest, ASchemaOlderThanTheProgramsRaisesWhatToRunAndLeavesNoWindow)
{
    // Without this table the schema is reported as version 1, which leads to the message expected
    // below.
    m_db.open()->executeScript(QStringLiteral("DROP TABLE orv_esquema")); // as made before versions were kept
    std::uint32_t handle = 12345;
    try {
        handle = loadW(texts());
        FAIL() << "loaded";
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("La base de datos tiene el esquema de la versión 1 y este programa necesita "
                                 "la versión 3. El administrador debe actualizarla ejecutando "
                                 "\"orvane-db upgrade\" sobre esta base de datos."));
    }
    EXPECT_EQ(handle, 12345u);
    // The password is cleared even though the load stopped before a window existed.
    EXPECT_TRUE(gStParPas.isEmpty());
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_NE(w->objectName(), QStringLiteral("FrmNmNovRL"));
    // Upgrading the same database is enough for the next load to succeed, with no unload after the
    // failed one.
    server::upgradeSchema(*m_db.open());
    EXPECT_NE(loadW(texts()), 0u);
}

// The catalogs of what speaks in the module's window are there from the load (a failed
// one too) until the unload, which leaves the host's texts as they were. The tests run
// with the clerk's language, Spanish.
TEST_F(ModuleEntryTest, TheLoadInstallsItsCatalogsAndTheUnloadRemovesThem)
{
    const char* text = "Record not found";
    // Translates again on each call, so it reflects the catalogs installed at that moment. With
    // none that knows the text, translate() returns the source text itself.
    const auto shown = [&] { return QCoreApplication::translate("ClientDataSet", text); };
    const QString spanish = QStringLiteral("No se encontró el registro");
    EXPECT_EQ(shown(), QLatin1String(text));
    ASSERT_NE(loadW(texts()), 0u);
    EXPECT_EQ(shown(), spanish);
    e.unload();
    EXPECT_EQ(shown(), QLatin1String(text));
    // A failed load leaves its catalogs installed, so the error can be shown in Spanish. The host
    // must unload after a failure too if it wants its own texts back.
    EXPECT_THROW(loadW(texts(QStringLiteral("mala"))), Exception);
    EXPECT_EQ(shown(), spanish);
    e.unload();
    EXPECT_EQ(shown(), QLatin1String(text));
}

TEST_F(ModuleEntryTest, OutOfOrderCallsDoNoHarm)
{
    e.unload(); // nothing loaded
    const std::uint32_t first = loadW(texts());
    ASSERT_NE(first, 0u);
    // A marker that differs from the user passed in. If the second load wrote any user before
    // refusing, "kept" would be lost.
    gStParUsu = QStringLiteral("kept");
    try {
        loadW(texts());
        FAIL() << "loaded twice";
    } catch (const Exception& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("ya está cargado"))) << error.what();
    }
    EXPECT_EQ(gStParUsu, QStringLiteral("kept")); // the login values were not touched
    // The refused load must not disturb the first one, whose handle still leads to its window.
    EXPECT_EQ(QWidget::find(WId(first))->objectName(), QStringLiteral("FrmNmNovRL"));
    e.unload();
    e.unload();
}

TEST_F(ModuleEntryTest, BadInputGivesAClearErrorOrADefinedResult)
{
    // Turns every outcome into a text: "loaded", the error message, or "no window" for a zero
    // handle. It unloads after a success and after an error, so the attempts do not affect each
    // other.
    const auto attempt = [&](const std::vector<std::u16string>& t) -> std::string {
        try {
            if (loadW(t) != 0) {
                e.unload();
                return "loaded";
            }
        } catch (const std::exception& error) {
            e.unload();
            return error.what();
        }
        return "no window";
    };
    std::vector<std::u16string> t = texts();
    // 1 << 20 is 1,048,576 characters, the length expected of the stored values below.
    const std::u16string mega(1 << 20, u'x');
    t[3] = mega; // a megabyte user code
    EXPECT_EQ(attempt(t), "Usuario o contraseña incorrectos");
    t = texts(QStringLiteral("clave-s"), QString::fromStdU16String(mega)); // a megabyte filter: one long token
    EXPECT_EQ(attempt(t), "loaded");
    // Read after attempt() has already unloaded: the login values outlive the module's window.
    EXPECT_EQ(gSlParams.value(0).size(), 1 << 20);
    t = texts(QStringLiteral("clave-s"), {}, QString::fromStdU16String(mega) + QStringLiteral(";x"));
    EXPECT_EQ(attempt(t), "loaded");
    EXPECT_EQ(gStVersionCliente.size(), 1 << 20);
    t = texts();
    t[3] = u"SUPERVØ00"; // an unpaired surrogate
    EXPECT_EQ(attempt(t), "Usuario o contraseña incorrectos");
    t = texts(QString::fromStdU16String(u"Ü00Ø00"));
    EXPECT_EQ(attempt(t), "Usuario o contraseña incorrectos");
    t = texts();
    t[0] = u"oracle";
    // Only the quoted name is looked for, so the rest of the message may change without breaking
    // the test.
    EXPECT_NE(attempt(t).find("\"oracle\""), std::string::npos);
    EXPECT_TRUE(gStParPas.isEmpty()); // forgotten although the connection failed
    t = texts();
    // The company must be a number; the text is refused with an error instead of being read as 0.
    t[5] = u"uno";
    EXPECT_NE(attempt(t).find("no es válido"), std::string::npos);
    // Every BSTR null.
    try {
        // Null strings read as empty, so the load stops at the first thing it needs, a known
        // protocol.
        e.load(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        // ADD_FAILURE, unlike FAIL, does not return, so the unload below still runs.
        ADD_FAILURE() << "loaded without a login";
    } catch (const EDatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("Protocolo de base de datos desconocido"), std::string::npos)
            << error.what();
    }
    // Leaves nothing loaded for the checks that follow: bad resize texts raise even when there is
    // no window to resize. 99999999999 consists only of digits but does not fit in 32 bits.
    e.unload();
    // Resize texts that are no integers, with and without a module.
    for (const QString& bad : {QString(), QStringLiteral(" "), QStringLiteral("1e3"), QStringLiteral("99999999999")})
        EXPECT_THROW(e.resizeW(bad, QStringLiteral("1")), EConvertError) << bad.toStdString();
    BSTR fresh = e.guid(nullptr); // no variable: the caller owns what comes back
    // Two braces, 32 hexadecimal digits and four hyphens make 38.
    EXPECT_EQ(SysStringLen(fresh), 38u);
    SysFreeString(fresh);
}

TEST_F(ModuleEntryTest, FilterTextsThatTryToReachTheDatabaseChangeNothing)
{
    auto backend = m_db.open();
    const auto rows = [&](const char* table) {
        return backend->query(QStringLiteral("select count(*) from %1").arg(QLatin1String(table)), {})
            .value(0, 0)
            .toInt();
    };
    // Counted before the first attempt, as the reference for the count at the end.
    const int contracts = rows("nm_contr");
    // Each text is one quoted condition, so it is meant for gStParHpv. They try a second
    // statement, a comment, a subquery and an OR, and each must be refused by the load itself with
    // the same message.
    for (const char* filter : {"\"AND cod_ccos = 101; DROP TABLE nm_noved\"", "\"AND cod_ccos = 101 -- x\"",
                               "\"AND cod_ccos IN (SELECT cod_ccos FROM nm_contr)\"", "\"AND 1=1 OR 1=1\""}) {
        try {
            loadW(texts(QStringLiteral("clave-s"), QString::fromLatin1(filter)));
            // Does not return, so the remaining filters are tried even if one gets through.
            ADD_FAILURE() << "accepted " << filter;
        } catch (const Exception& error) {
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("La condición de filtro no es válida")))
                << error.what();
        }
        e.unload();
    }
    // Quotes stay inside their literal.
    ASSERT_NE(loadW(texts(QStringLiteral("clave-s"), QStringLiteral("\"AND tip_cont = 'I'' OR ''1''=''1'\""))), 0u);
    EXPECT_EQ(rows("nm_contr"), contracts);
    EXPECT_EQ(rows("nm_noved"), 0);
    // As many tables as the schema defines: none was dropped or added along the way.
    EXPECT_EQ(backend->tableNames().size(), qsizetype(server::schemaTables().size()));
}

TEST_F(ModuleEntryTest, UnloadFreesInItsOrder)
{
    ASSERT_NE(loadW(texts()), 0u);
    QStringList order;
    // The two data modules are found under the application object, and the remaining slots are
    // filled once the window is known.
    QObject* objects[] = {Application().findChild<QObject*>(QStringLiteral("DtmGnLibre")),
                          Application().findChild<QObject*>(QStringLiteral("DtmNmNoved")), nullptr, nullptr};
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("FrmNmNovRL"))
            objects[2] = w;
    // Stops here if the window was not found, because the next line searches inside it.
    ASSERT_NE(objects[2], nullptr);
    objects[3] = objects[2]->findChild<QDialog*>(QStringLiteral("FrmBuscar"));
    for (QObject* o : objects) {
        ASSERT_NE(o, nullptr);
        // Copied while the object is whole. destroyed is emitted from the QObject destructor, when
        // the derived parts are already gone, so the handler uses only the copy.
        const QString name = o->objectName();
        QObject::connect(o, &QObject::destroyed, [&order, name] { order << name; });
    }
    e.unload();
    // The search dialog is found inside the window but goes first, with a data module freed
    // between the two, so it is not simply deleted along with its parent. DtmNmNoved outlives the
    // window.
    EXPECT_EQ(order,
              QStringList({QStringLiteral("FrmBuscar"), QStringLiteral("DtmGnLibre"), QStringLiteral("FrmNmNovRL"),
                           QStringLiteral("DtmNmNoved")}));
}

} // namespace
} // namespace orvane::test
