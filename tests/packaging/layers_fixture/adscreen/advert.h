// Fixture: a header of adscreen.
