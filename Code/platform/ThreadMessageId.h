#pragma once

// The ids of every port message between the controller and its workers.
enum ThreadMessageId : int {
    kWatchdogHello = 100,             // watchdog -> controller; its port receives the kicks
    kWatchdogKick = 101,              // controller -> watchdog, every 30 s
    kWatchdogKickUpdate = 102,        // controller -> watchdog, after each processed sample
    kIFThreadHello = 110,             // each imagery fetcher -> controller
    kIFThreadFetchImage = 111,        // imagery service -> fetcher: 0 address (UTF-8), 1 location (int64)
    kIFThreadImageReady = 112,        // fetcher -> controller: 0 picture data, 1 location as received
    kHWWxThreadHello = 200,           // station polling thread -> controller
    kCWOPThreadHello = 350,
    kWundergroundThreadHello = 400,
    kCustomWebThreadHello = 600,
    kCustomWebWebcamRequest = 610,    // custom web pages -> controller: save a webcam picture
    kWundergroundWebcamRequest = 611, // Weather Underground -> controller: save a webcam picture
    kSimpleWebThreadHello = 650,      // last thread of the start-up chain
    kCWOPThreadAlive = 700,           // every 120 s
    kWundergroundThreadAlive = 701,   // every 118 s
    kAlertsThreadAlive = 702,         // every 118 s
    kStatsThreadHello = 800,
    kStatsRequest = 810,              // 810-817: statistics text of display type id - 810
    kStatsRequestLast = 817,
    kStatsResult = 850,               // statistics thread -> controller: 0 the text
    kWebcamFrameReady = 900,          // controller -> custom web pages or Weather Underground
    kFTPThreadHello = 1000,           // 1000 + n for FTP thread n (0-2)
    kCustomCGIThreadHello = 1200,
    kAlertsThreadHello = 1300,
    kNOAAThreadHello = 1400,
    kNOAARequest = 1401,              // 1401-1403: NOAA report type id - 1400
    kNOAARequestLast = 1403,
    kNOAASaveMonthly = 1404,
    kNOAASaveAnnual = 1405,
    kNOAAResult = 1410,               // NOAA thread -> controller: 0 the report
    kUploadServiceFirst = 1500,       // 1500-1599: the hellos and alive messages of further
    kUploadServiceLast = 1599,        // upload services, numbers each takes in its own folder
};
