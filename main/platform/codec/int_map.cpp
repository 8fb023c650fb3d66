#include "platform/codec/int_map.h"

#include <iterator>
#include <new>

namespace codec {

CodecStatus CodecIntMap::create(std::unique_ptr<CodecIntMap> &handle, int32_t blockSize)
{
    handle.reset();
    if (blockSize <= 0)
        return CodecStatus::Param;
    try {
        handle = std::make_unique<CodecIntMap>();
    } catch (const std::bad_alloc &) {
        return CodecStatus::NoMemory;
    }
    return CodecStatus::Nothing;
}

bool CodecIntMap::lookup(uint32_t key, uint32_t &val) const
{
    const auto it = m_map.find(key);
    if (it == m_map.end())
        return false;
    val = it->second;
    return true;
}

CodecStatus CodecIntMap::setAt(uint32_t key, uint32_t val)
{
    if (const auto it = m_map.find(key); it != m_map.end()) {
        it->second = val;
        return CodecStatus::Nothing;
    }
    try {
        // Room to keep this entry's node when it is removed, had before the entry is.
        const size_t nodes = m_spare.size() + m_map.size() + (m_spare.empty() ? 1 : 0);
        if (nodes > m_spare.capacity())
            m_spare.reserve(nodes);
        if (m_spare.empty()) {
            m_map.emplace(key, val);
        } else {
            // A node given up by a removed key: no allocation but the table's own growth,
            // which it already had for as many entries.
            node_type node = std::move(m_spare.back());
            m_spare.pop_back();
            node.key() = key;
            node.mapped() = val;
            m_map.insert(std::move(node));
        }
    } catch (const std::bad_alloc &) {
        return CodecStatus::NoMemory;
    }
    return CodecStatus::Nothing;
}

CodecStatus CodecIntMap::removeKey(uint32_t key)
{
    node_type node = m_map.extract(key);
    if (node.empty())
        return CodecStatus::NoData;
    // Kept for the next key set (setAt reserved its room): a key removed and set again, as an
    // undone and redone event's definitions are, needs no memory the second time.
    if (m_spare.size() < m_spare.capacity())
        m_spare.push_back(std::move(node));
    return CodecStatus::Nothing;
}

CodecStatus CodecIntMap::removeAll()
{
    m_map.clear();
    m_spare.clear();
    m_spare.shrink_to_fit();
    return CodecStatus::Nothing;
}

CodecStatus CodecIntMap::getCount(int32_t &count) const
{
    count = int32_t(m_map.size());
    return CodecStatus::Nothing;
}

uint32_t CodecIntMap::getStartPosition() const { return m_map.empty() ? 0 : 1; }

CodecStatus CodecIntMap::getNextAssoc(uint32_t &pos, uint32_t &key, uint32_t &val) const
{
    if (pos == 0 || pos > m_map.size())
        return CodecStatus::Param;
    const auto it = std::next(m_map.begin(), pos - 1);
    key = it->first;
    val = it->second;
    pos = pos < m_map.size() ? pos + 1 : 0;
    return CodecStatus::Nothing;
}

} // namespace codec
