// SPDX-License-Identifier: Apache-2.0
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
// Used from the GUI thread only. A write replaces the file whole (a new file, then
// renamed over the old one); an append adds a frame with its own digest at its end: a
// crash leaves the old contents or the new.

#include "module/framework/export.h"
#include "server/data_packet.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace orvane {

struct ORVANE_FRAMEWORK_EXPORT JournalContents {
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
    // Replaces the journal with |contents|; an empty one removes the file. |durable|:
    // on the disk before it returns, as a save's token must be before the save is sent
    // (a power cut could otherwise keep the older contents and lose the token); the
    // pending work alone need only outlive a crash of this process, which the system's
    // cache does. Raises Exception when the disk refuses: the journal then holds what
    // it held before.
    void write(const JournalContents& contents, bool durable = false);
    // Adds at the end of a journal written since (write), so that a long capture is not
    // written again whole each time it grows: the changes of |added| after those of
    // |dataSet| (rows it inserted since); all of |dataSet|'s changes in place of what the
    // journal held of it (replace); the token of the save about to be sent, or none
    // (setToken; |durable| as for write). Each raises Exception when the disk refuses;
    // a crash in the middle leaves what the journal held before.
    void append(const QString& dataSet, const server::Delta& added);
    void replace(const QString& dataSet, const server::Delta& delta);
    void setToken(const QString& token, bool durable);
    // How many frames the file holds: 0 with no file, 1 just after write().
    int frames() const { return m_frames; }

    QString path() const { return m_path; }

private:
    void appendFrame(const QByteArray& bytes, bool durable);

    QString m_path;
    int m_lock = -1;
    int m_frames = 0;
};

} // namespace orvane
