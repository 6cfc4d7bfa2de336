/*
 * Hands a read-only pass table from the GUI thread to engine threads. Publish swaps the table
 * under a mutex and bumps an atomic generation. A reader takes the lock only when that generation
 * differs from the one it saw last.
 */
#include "debugger/passfilter.h"

void TPassFilter::Publish(std::shared_ptr<const TPassTable> table)
{
    std::lock_guard lock(m_mutex);
    m_table = std::move(table);
    m_generation.fetch_add(1, std::memory_order_release);
}

std::shared_ptr<const TPassTable> TPassFilter::Current(std::uint64_t &generation) const
{
    std::lock_guard lock(m_mutex);
    generation = m_generation.load(std::memory_order_relaxed);
    return m_table;
}

bool TPassFilter::TReader::Passes(int position, const QString &key)
{
    if (!m_filter)
        return false;
    // A changed table is fetched again; reading the count costs no lock.
    if (m_filter->m_generation.load(std::memory_order_acquire) != m_generation) {
        m_table = m_filter->Current(m_generation);
        // The cached positions pointed into the old table.
        m_key = nullptr;
    }
    if (!m_table || !m_table->running)
        return false;
    // The key is matched by address, so only the same text object skips the hash lookup.
    if (m_key != &key) {
        const auto it = m_table->positions.constFind(key);
        m_positions = it == m_table->positions.constEnd() ? nullptr : &it.value();
        m_key = &key;
    }
    return m_positions && m_positions->contains(position);
}
