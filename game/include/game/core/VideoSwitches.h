#pragma once
// The video screen's two switches: videos off and video subtitles off. Scripts
// and Game.ini set them; the career stores them as "on" options.
extern int gNoVideo;
extern int gVideoTextOff;
