#include "text/Text.h"

#include <utility>

#include "runend/RunEnd.h"

namespace velmor {

TextValue::TextValue(TextValue&& other) noexcept
    : fixed_(other.fixed_),
      owned_(std::move(other.owned_)),
      store_(std::exchange(other.store_, nullptr)),
      temporary_(std::exchange(other.temporary_, false)) {
    other.fixed_ = {};
    other.owned_.clear();
}

TextValue& TextValue::operator=(TextValue&& other) noexcept {
    if (this != &other) {
        release();
        fixed_ = std::exchange(other.fixed_, {});
        owned_ = std::move(other.owned_);
        other.owned_.clear();
        store_ = std::exchange(other.store_, nullptr);
        temporary_ = std::exchange(other.temporary_, false);
    }
    return *this;
}

void TextValue::release() noexcept {
    if (store_ != nullptr) {
        store_->used_ -= owned_.size();
        if (temporary_) --store_->temporaries_;
    }
    store_ = nullptr;
    temporary_ = false;
    owned_ = std::vector<char>();
    fixed_ = {};
}

TextValue TextStore::own(std::string_view bytes, bool temporary) {
    if (bytes.size() > capacity_ - used_) raiseError(error::outOfStringSpace);
    TextValue value;
    value.owned_.assign(bytes.begin(), bytes.end());
    value.store_ = this;
    value.temporary_ = temporary;
    used_ += bytes.size();
    if (temporary) ++temporaries_;
    return value;
}

TextValue TextStore::store(std::string_view bytes) {
    if (bytes.empty()) return TextValue();
    return own(bytes, false);
}

TextValue TextStore::makeTemporary(std::string_view bytes) {
    if (bytes.empty()) return TextValue();
    if (temporaries_ >= kMaxTemporaries) raiseError(error::stringFormulaTooComplex);
    return own(bytes, true);
}

TextValue joinText(TextStore& store, TextValue left, TextValue right) {
    if (left.length() + right.length() > TextValue::kMaxLength)
        raiseError(error::illegalFunctionCall);
    std::string joined;
    joined.reserve(left.length() + right.length());
    joined.append(left.bytes()).append(right.bytes());
    TextValue result = store.makeTemporary(joined);
    // left and right go out of scope here, giving back their places.
    return result;
}

}  // namespace velmor
