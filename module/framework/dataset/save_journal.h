#pragma once

// A clerk's unsaved work on the local disk: the pending changes of a connection's
// datasets and, while a save of them is on its way, the save's token. It is written
// before a save is sent and whenever the pending changes change, so that a host that
// crashed, or was closed while a save's outcome was unknown, finds on its next start
// what to settle: whether that save is in the database (asked by its token), and the
// changes that were never saved, to be offered back.
//
// The files live in $XDG_STATE_HOME/orvane/ (~/.local/state/orvane/ without it), the
// folder 0700 and each file 0600 whatever the umask: they hold payroll data. One
// journal belongs to one database and user; its name is a digest of them, so that no
// connection text (which may carry a password) is written anywhere. A process holds
// its journal's lock while it lives; a second process of the same user and database
// takes the next free slot, and only a slot nobody holds is read as left over.
//
// Used from the GUI thread only. Every write replaces the file whole (a new file
// synced, then renamed over the old one): a crash leaves the old contents or the new.

#include "module/framework/export.h"
#include "server/data_packet.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace orvane {

struct JournalContents {
    // The token of the save sent and not known to be settled; empty when none was.
    QString token;
    // The pending changes by dataset name, as the save sent them or as they stood.
    std::vector<std::pair<QString, server::Delta>> changes;

    int changeCount() const;
    bool empty() const { return token.isEmpty() && changeCount() == 0; }
    friend bool operator==(const JournalContents&, const JournalContents&) = default;
};

class ORVANE_FRAMEWORK_EXPORT SaveJournal {
public:
    // The folder journals go to, from the environment.
    static QString defaultFolder();
    // The journal of |identity| (database and user, any text) in |folder|, which is
    // made 0700 when missing. Raises Exception when the folder cannot be made or no
    // slot can be locked; the caller then works without a journal.
    SaveJournal(const QString& folder, const QString& identity);
    // Releases the slot; the file stays, for the next start to settle.
    ~SaveJournal();
    SaveJournal(const SaveJournal&) = delete;
    SaveJournal& operator=(const SaveJournal&) = delete;

    // What a process that held this slot before left in it; nullopt when it left
    // nothing, or a file that cannot be read (which is then set aside, renamed with
    // ".unreadable", never silently dropped).
    std::optional<JournalContents> leftOver() const;
    // Replaces the journal with |contents|; an empty one removes the file. Raises
    // Exception when the disk refuses: the journal then holds what it held before.
    void write(const JournalContents& contents);

    QString path() const { return m_path; }

private:
    QString m_path;
    int m_lock = -1;
};

} // namespace orvane
