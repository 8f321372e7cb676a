// SPDX-License-Identifier: Apache-2.0
// main() for tests that need widgets: one QApplication for the whole run, on the
// platform the environment names (offscreen under ctest).

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test starts with no journal of unsaved changes left by another: the journals
// go to a folder of the run's own, emptied before every test.
class FreshStateFolder : public ::testing::EmptyTestEventListener {
public:
    explicit FreshStateFolder(QString folder)
        : m_folder(std::move(folder))
    {
    }
    void OnTestStart(const ::testing::TestInfo&) override
    {
        QDir(m_folder).removeRecursively();
        QDir().mkpath(m_folder);
    }

private:
    QString m_folder;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toUtf8());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStateFolder(state.path()));
    return RUN_ALL_TESTS();
}
