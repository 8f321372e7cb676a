// SPDX-License-Identifier: Apache-2.0
// example-host: loads the DUzOzaru capture module, hands it a login, embeds its
// capture window in a frame of its own and unloads it when the frame closes.
//
//   echo "$PASSWORD" | example-host [--smoke] DB USER [COMPANY]
//
// DB is a SQLite file (or, with ORVANE_PROTOCOL=postgresql, a libpq connection
// string). The password is read from standard input. --smoke shows the window,
// resizes it, prints what it embedded and closes again.

#include "duzozaru.h"
#include "platform/com/bstr.h"
#include "platform/rtl/exception.h"

#include <QApplication>
#include <QMainWindow>
#include <QTextStream>
#include <QTimer>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

// The entries this host calls, resolved from the loaded library.
struct Module {
    void* handle = nullptr;
    decltype(&OvOpLoadDll) load = nullptr;
    decltype(&OvOpUnLoadDll) unload = nullptr;
    decltype(&CambiarTamano) resize = nullptr;
    decltype(&getServerNameNet) serverName = nullptr;

    bool open(const char* path)
    {
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return false;
        load = reinterpret_cast<decltype(load)>(dlsym(handle, "OvOpLoadDll"));
        unload = reinterpret_cast<decltype(unload)>(dlsym(handle, "OvOpUnLoadDll"));
        resize = reinterpret_cast<decltype(resize)>(dlsym(handle, "CambiarTamano"));
        serverName = reinterpret_cast<decltype(serverName)>(dlsym(handle, "getServerNameNet"));
        return load && unload && resize && serverName;
    }
};

// A BSTR the host owns for the length of one call.
class Text {
public:
    explicit Text(const QString& text)
        : m_bstr(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.utf16()), std::uint32_t(text.size())))
    {
    }
    ~Text()
    {
        // The password passes through here too: wipe before freeing.
        std::memset(m_bstr, 0, SysStringLen(m_bstr) * sizeof(OLECHAR));
        SysFreeString(m_bstr);
    }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    operator BSTR() const { return m_bstr; }

private:
    BSTR m_bstr;
};

// Unloads the module before the frame goes: the module frees its own window.
class Frame : public QMainWindow {
public:
    explicit Frame(Module& module)
        : m_module(module)
    {
        setWindowTitle(QStringLiteral("Example host"));
        setCentralWidget(new QWidget(this));
    }
    void embed(QWidget* window)
    {
        m_window = window;
        window->setParent(centralWidget());
        window->move(0, 0);
        window->show();
    }
    void unload()
    {
        if (!m_window)
            return;
        m_window->hide();
        m_window->setParent(nullptr);
        m_window = nullptr;
        m_module.unload();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QMainWindow::resizeEvent(event);
        if (m_window)
            m_module.resize(centralWidget()->width(), centralWidget()->height());
    }
    void closeEvent(QCloseEvent* event) override
    {
        unload();
        QMainWindow::closeEvent(event);
    }

private:
    Module& m_module;
    QWidget* m_window = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool smoke = args.removeAll(QStringLiteral("--smoke")) > 0;
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: example-host [--smoke] DB USER [COMPANY]  (password on stdin)\n");
        return 2;
    }
    const QString path = qEnvironmentVariable("ORVANE_MODULE", QStringLiteral(DUZOZARU_MODULE));
    Module module;
    if (!module.open(path.toLocal8Bit().constData())) {
        std::fprintf(stderr, "cannot load %s: %s\n", qPrintable(path), dlerror());
        return 1;
    }
    QTextStream out(stdout);

    // The plain family hands out BSTRs the caller frees; null is a valid start.
    BSTR name = nullptr;
    module.serverName(&name);
    out << "server " << QString::fromUtf16(name, SysStringLen(name)) << Qt::endl;
    SysFreeString(name);

    std::string password;
    std::getline(std::cin, password);
    Frame frame(module);
    std::uint32_t windowId = 0;
    try {
        const QString protocol = qEnvironmentVariable("ORVANE_PROTOCOL", QStringLiteral("sqlite"));
        windowId = module.load(0, Text(protocol), Text(args[0]), Text(QString()), Text(args[1]),
                               Text(QString::fromStdString(password)), Text(args.value(2, QStringLiteral("1"))),
                               Text(QString()), Text(QStringLiteral("1.0;2026-01-01")));
    } catch (const orvane::Exception& e) {
        // The module's own errors carry the text the user is to read.
        std::memset(password.data(), 0, password.size());
        std::fprintf(stderr, "login refused: %s\n", e.what());
        module.unload();
        return 1;
    }
    std::memset(password.data(), 0, password.size());
    QWidget* window = QWidget::find(WId(windowId));
    if (!window) {
        std::fprintf(stderr, "the module returned no window\n");
        module.unload();
        return 1;
    }
    frame.embed(window);
    frame.resize(900, 700);
    frame.show();
    if (smoke) {
        QTimer::singleShot(200, &frame, [&] {
            out << "embedded " << window->metaObject()->className() << " " << window->width() << "x" << window->height()
                << Qt::endl;
            frame.close();
        });
    }
    const int result = app.exec();
    frame.unload();
    return result;
}
