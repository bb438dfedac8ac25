// Ownership of components.
#include "classes.h"

#include <algorithm>

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
  // Being listed by the owner is what lets the owner's destructor or DestroyComponents delete this
  // component.
  if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  // Owned components go first, so that none outlives its owner.
  DestroyComponents();
  if (owner_) {
    auto& siblings = owner_->components_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    TComponent* child = components_.back();
    // Clearing owner_ first keeps the child's destructor from erasing itself from the vector this
    // loop is emptying.
    child->owner_ = nullptr;
    components_.pop_back();
    delete child;
  }
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  // Only direct components are searched, and the first with the name wins; null when none has it.
  for (TComponent* c : components_)
    if (c->Name == name) return c;
  return nullptr;
}
