#pragma once

#include <QHash>
#include <QString>

namespace qmad::db {

// A few values kept by a text (a statement's), for using again: the least recently used
// one makes room for a new one once `limit` are kept.
template <typename Value>
class RecentlyUsed {
public:
    explicit RecentlyUsed(int limit) : limit_(limit) {}

    bool keepsAny() const { return limit_ > 0; }

    // The value kept for `key`, or null.
    Value* find(const QString& key) {
        const auto it = kept_.find(key);
        if (it == kept_.end()) {
            return nullptr;
        }
        it->lastUse = ++uses_;
        return &it->value;
    }

    // Keeps `value` for `key`; only while keepsAny().
    Value& keep(const QString& key, Value value) {
        if (!kept_.isEmpty() && kept_.size() >= limit_ && !kept_.contains(key)) {
            auto oldest = kept_.begin();
            for (auto it = kept_.begin(); it != kept_.end(); ++it) {
                if (it->lastUse < oldest->lastUse) {
                    oldest = it;
                }
            }
            kept_.erase(oldest);
        }
        return kept_.insert(key, {std::move(value), ++uses_})->value;
    }

    void clear() { kept_.clear(); }

private:
    struct Kept {
        Value value;
        qint64 lastUse = 0;
    };
    int limit_;
    qint64 uses_ = 0;
    QHash<QString, Kept> kept_;
};

}  // namespace qmad::db
