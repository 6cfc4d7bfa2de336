#pragma once
// Which probe positions a run passes without stopping, as the controller last
// published them. The engine reads it at every entry, so that an entry the run
// passes needs no call handed to the GUI thread: only a run in run mode passes
// there, and only at positions that have a line and no breakpoint.
#include <QHash>
#include <QSet>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// One published state: never changed once published.
struct TPassTable {
    bool running = false; // the run mode is "run"
    QHash<QString, QSet<int>> positions; // by document key
};

class TPassFilter {
public:
    // GUI thread.
    void Publish(std::shared_ptr<const TPassTable> table);

    // The reading side, one per engine thread; it keeps the table it read last.
    class TReader {
    public:
        explicit TReader(const TPassFilter *filter) : m_filter(filter) {}
        // key must keep its address while the reader lives (an interned text).
        bool Passes(int position, const QString &key);

    private:
        const TPassFilter *m_filter;
        std::uint64_t m_generation = 0;
        std::shared_ptr<const TPassTable> m_table;
        const QString *m_key = nullptr;
        const QSet<int> *m_positions = nullptr;
    };

private:
    std::shared_ptr<const TPassTable> Current(std::uint64_t &generation) const;

    mutable std::mutex m_mutex;
    std::shared_ptr<const TPassTable> m_table;
    std::atomic<std::uint64_t> m_generation{0};
};
