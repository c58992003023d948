// A library needs a source to be declared; this project is only configured, never built.
