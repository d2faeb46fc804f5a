# Tests of the folder browser, the folder listing and the display decoding.
