// Fixture: a header of the decoder.
