#pragma once
// Every Gtk or Gdk critical or warning fails the test that caused it: they
// mean a widget was misused, even when the window looks right.

// Call once, before the toolkit starts.
void FailOnGtkWarnings();
