#pragma once
// Tells entity e it was touched, with its other-entity field on `other` (an
// entity or null) during the notification, and put back after it.
class TEntity;

void NotifyTouched(TEntity* e, TEntity* other);
