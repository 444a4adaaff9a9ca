// Fixture: a header beside its includer.
