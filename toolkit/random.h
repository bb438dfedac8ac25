// The run-time library's random numbers: one generator for the program, seeded from the clock.
#pragma once

// Seeds the generator afresh from the clock.
void Randomize();
// A number drawn uniformly from 0 .. range - 1.
int Random(int range);
