#include "base/CheckedOutput.h"

#include <algorithm>

namespace quillbox {

namespace {

// The check: the output held while it fits, then only its restarts and the counts patched in.
class CheckingSink final : public ByteSink {
public:
    CheckingSink(std::size_t limit, std::string& held, std::vector<std::pair<std::uint64_t, char>>& patches)
        : limit_(limit), held_(held), patches_(patches)
    {
    }

    void append(std::string_view bytes) override
    {
        if (whole_ && held_.size() + bytes.size() <= limit_) {
            held_.append(bytes);
        } else if (whole_) {
            whole_ = false;
            std::string().swap(held_);
        }
    }
    void overwrite(std::uint64_t at, std::string_view bytes) override
    {
        if (whole_)
            held_.replace(static_cast<std::size_t>(at), bytes.size(), bytes);
        // Kept also while held, as the output may still outgrow the limit.
        for (std::size_t k = 0; k < bytes.size(); ++k)
            patches_.emplace_back(at + k, bytes[k]);
    }
    void restart() override
    {
        ++restarts_;
        whole_ = true;
        held_.clear();
        patches_.clear();
    }

    bool whole() const { return whole_; }
    std::size_t restarts() const { return restarts_; }

private:
    std::size_t limit_;
    std::string& held_;
    std::vector<std::pair<std::uint64_t, char>>& patches_;
    std::size_t restarts_ = 0;
    bool whole_ = true;
};

// The output made again, given on as it comes: what came before the last restart is dropped, and the counts
// that the check saw patched in are put into the bytes before they go.
class ForwardingSink final : public ByteSink {
public:
    ForwardingSink(std::size_t restarts, const std::vector<std::pair<std::uint64_t, char>>& patches,
                   const CheckedOutput::Write& write)
        : restartsLeft_(restarts), patches_(patches), write_(write)
    {
    }

    void append(std::string_view bytes) override
    {
        if (restartsLeft_ != 0)
            return;
        const std::uint64_t end = size_ + bytes.size();
        if (next_ < patches_.size() && patches_[next_].first < end) {
            piece_.assign(bytes);
            for (; next_ < patches_.size() && patches_[next_].first < end; ++next_)
                piece_[static_cast<std::size_t>(patches_[next_].first - size_)] = patches_[next_].second;
            bytes = piece_;
        }
        size_ = end;
        write_(bytes);
    }
    // Already in patches_, from the check.
    void overwrite(std::uint64_t, std::string_view) override {}
    void restart() override
    {
        if (restartsLeft_ != 0)
            --restartsLeft_;
    }

private:
    std::size_t restartsLeft_;
    const std::vector<std::pair<std::uint64_t, char>>& patches_;
    const CheckedOutput::Write& write_;
    std::uint64_t size_ = 0;
    std::size_t next_ = 0;
    std::string piece_;
};

} // namespace

CheckedOutput::CheckedOutput(Produce produce, std::size_t held) : produce_(std::move(produce))
{
    CheckingSink check(held, held_, patches_);
    produce_(check);
    heldWhole_ = check.whole();
    restarts_ = check.restarts();
    // Each byte as last patched: a later patch of the same byte wins.
    std::stable_sort(patches_.begin(), patches_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto last = std::unique(patches_.rbegin(), patches_.rend(),
                                  [](const auto& a, const auto& b) { return a.first == b.first; });
    patches_.erase(patches_.begin(), last.base());
}

void CheckedOutput::writeTo(const Write& write)
{
    if (heldWhole_) {
        write(held_);
        return;
    }
    ForwardingSink forward(restarts_, patches_, write);
    produce_(forward);
}

} // namespace quillbox
