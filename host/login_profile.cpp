#include "host/login_profile.h"

#include <QRegularExpression>
#include <QSettings>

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
    if (!aliasHoldsPassword(profile.alias))
        settings->setValue(QStringLiteral("alias"), profile.alias);
    settings->setValue(QStringLiteral("server"), profile.server);
    settings->setValue(QStringLiteral("user"), profile.user);
    settings->setValue(QStringLiteral("company"), profile.company);
}

bool aliasHoldsPassword(const QString& alias)
{
    // libpq's keyword form (password = ..., at the start or after a blank) and its URI
    // form, where a password stands between "user:" and "@" or as a parameter.
    static const QRegularExpression keyword(QStringLiteral("(^|\\s)password\\s*="),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression uri(QStringLiteral("^postgres(ql)?://[^/@?]*:[^/@?]*@|[?&]password="),
                                        QRegularExpression::CaseInsensitiveOption);
    return keyword.match(alias).hasMatch() || uri.match(alias).hasMatch();
}
