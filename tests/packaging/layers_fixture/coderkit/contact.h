// Fixture: the one coderkit header adscreen may take.
