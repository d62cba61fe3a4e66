#pragma once

class MainProcessor;
class Pk_Global;
class StandaloneFilterWindow;

/** Installs the player's editor factory: each editor the processor makes is a main editor
    built on the global state and the main window, with its own services object (owned by
    the editor's holder, deleted with the editor). Message thread; at start-up, before the
    window asks the processor for its content. */
void installPlayerEditor (MainProcessor& processor, Pk_Global& global, StandaloneFilterWindow& window);
