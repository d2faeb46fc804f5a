# Tests of the grid, memo, edit box, boxes and dispatch, and the form helpers.
