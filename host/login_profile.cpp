// SPDX-License-Identifier: Apache-2.0
#include "host/login_profile.h"

#include "platform/rtl/private_files.h"

#include <QRegularExpression>
#include <QSettings>

#include <libpq-fe.h>

#include <memory>

namespace {

std::unique_ptr<QSettings> store()
{
    return std::make_unique<QSettings>(QStringLiteral("orvane"), QStringLiteral("orvane"));
}

QString group(const QString& name)
{
    return QStringLiteral("profiles/") + name;
}

} // namespace

bool isProfileName(const QString& name)
{
    return !name.trimmed().isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

QString lastProfileName()
{
    const QString name = store()->value(QStringLiteral("lastProfile")).toString();
    return isProfileName(name) ? name : QStringLiteral("default");
}

LoginProfile loadProfile(const QString& name)
{
    const auto settings = store();
    settings->beginGroup(group(name));
    const auto text = [&](const char* key) { return settings->value(QLatin1String(key)).toString(); };
    return {text("protocol"), text("alias"), text("server"), text("user"), text("company")};
}

void saveProfile(const QString& name, const LoginProfile& profile)
{
    const auto settings = store();
    settings->setValue(QStringLiteral("lastProfile"), name);
    settings->beginGroup(group(name));
    settings->setValue(QStringLiteral("protocol"), profile.protocol);
    // One that was kept before would be read with the new protocol and server next time.
    if (aliasHoldsPassword(profile.alias))
        settings->remove(QStringLiteral("alias"));
    else
        settings->setValue(QStringLiteral("alias"), profile.alias);
    settings->setValue(QStringLiteral("server"), profile.server);
    settings->setValue(QStringLiteral("user"), profile.user);
    settings->setValue(QStringLiteral("company"), profile.company);
    settings->endGroup();
    // The file says where the clerk's database is and who works on it. The umask the
    // host sets makes a new one private; one written by an older host keeps its mode
    // through QSettings' rewrite, so it is narrowed here.
    settings->sync();
    orvane::makeFilePrivate(settings->fileName());
}

bool aliasHoldsPassword(const QString& alias)
{
    // libpq's own parser, which knows every form it accepts: keywords with quoted
    // values, URIs with a password in the user part (where "?" may stand) or in the
    // query, keys and values written with percent escapes.
    const QByteArray text = alias.toUtf8();
    char* error = nullptr;
    PQconninfoOption* const options = PQconninfoParse(text.constData(), &error);
    if (error)
        PQfreemem(error);
    if (options) {
        bool holds = false;
        for (const PQconninfoOption* o = options; o->keyword; ++o)
            if (qstrcmp(o->keyword, "password") == 0 && o->val && *o->val)
                holds = true;
        PQconninfoFree(options);
        return holds;
    }
    // What libpq cannot parse it cannot connect with, but it may still hold a password
    // typed by mistake: a SQLite path is kept unless it reads like one.
    static const QRegularExpression keyword(QStringLiteral("(^|\\s)password\\s*="),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression uri(QStringLiteral("^postgres(ql)?://[^/@]*:[^/@]*@|[?&]password="),
                                        QRegularExpression::CaseInsensitiveOption);
    return keyword.match(alias).hasMatch() || uri.match(alias).hasMatch();
}
