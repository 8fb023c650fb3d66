// The threads Qt paints with. Qt spreads a large fill, an image's conversion and its smooth scaling
// over its global thread pool, and waits for every piece it hands out; the pool starts a thread
// when a piece finds none idle, and ends one that idled for half a minute. A thread that cannot be
// started then (memory short: its stack cannot be had) takes its piece with it, and the painter
// waits for ever. So the pool's threads are started once, at start-up, while memory is to be had,
// and kept: the pool never starts another.
#pragma once

// Starts every thread the pool may have (up to eight: a fill is cut into four pieces at most, and
// more threads would mostly take address space under a cap) and keeps them for the program's life; where
// fewer can be started, the pool is held to those. Answers how many run. With none the program
// cannot paint at all (every large fill would wait for ever), and must not try: the pool is then
// left as it was. Called once, after the application is made and before anything paints.
int keepPaintThreads();
