#include "sproto/SpRef.h"

#include "sproto/SpArena.h"
#include "sproto/SpObject.h"

std::shared_ptr<SpObject> SpRef::Shared() const noexcept {
    if (!IsBorrowed()) return mPtr;
    // Only the decoder borrows, and only into the containers of its own message.
    return std::shared_ptr<SpObject>(static_cast<SpArena*>(HomeResource())->Owner(), mPtr.get());
}

void SpRef::TakeOwned(std::shared_ptr<SpObject> value) noexcept {
    // A value of the message this reference lives in: stored without owning, or the message would
    // own itself and never end.
    if (value && (mHome & ~kBorrowed) != 0) {
        if (SpArena* arena = SpArena::Of(HomeResource())) {
            if (arena->IsOwnedBy(value)) {
                Borrow(value.get());
                return;
            }
            arena->NoteOwningRef();
        }
    }
    mPtr = std::move(value);
    mHome &= ~kBorrowed;
}
