// MyViewController's music import: the picker's answers and the export of the picked song into
// the music folder as a WAVE file, one ration of buffers per tick of the request pump. Every end
// of an import resumes the update thread and raises restartaudio with the completed or the
// cancelled flag; a failed export leaves no file behind. Main thread, while the engine is paused.
#include "MyViewController.h"

#include <sys/stat.h>

#include <cstdio>

#include "data/qv_data.h"
#include "desktop/trace.h"

bool ImportFileName(std::string const& target, std::string const& artist, std::string const& title,
                    std::string const& extension, std::string& name) {
    name = target.empty() ? artist + " - " + title + "." + extension : target;
    for (char& c : name)
        if (c == '/' || c == '\0') c = '_';
    return !name.empty() && name != "." && name != "..";
}

void MyViewController::mediaPickerDidPickMediaItems(std::vector<desktop::MediaItem> const& items) {
    if (mediapicker) mediapicker->dismiss();
    HideStatusViews();
    startActivity();
    elapsedLabel.setHidden(false);
    progressView.setHidden(false);
    if (!items.empty()) {
        title = items[0].title;
        artist = items[0].artist;
        duration = items[0].playbackDuration;
        assetURL = items[0].assetURL;
    }
    if (items.empty() || assetURL.empty()) {
        CancelImport();
        return;
    }
    needupdate = true;
}

void MyViewController::mediaPickerDidCancel() {
    if (mediapicker) mediapicker->dismiss();
    stopActivity();
    HideStatusViews();
    ResumeUpdateThread();
    filetransferedcanceled = true;
    restartaudio = true;
}

// A protected song, an export that cannot start and one whose reader failed end alike.
void MyViewController::CancelImport() {
    stopActivity();
    ShowFailure("Sorry, can't import this song.", "Possibly DRM protected...");
    ResumeUpdateThread();
    filetransferedcanceled = true;
    restartaudio = true;
}

void MyViewController::exportAssetAtURL(std::string const& url, std::string const& songArtist,
                                        std::string const& songTitle, double songDuration) {
    std::string const name = songArtist + " - " + songTitle;
    elapsedLabel.setText("Importing " + name + "...");

    std::string file;
    if (!ImportFileName(m_importTarget, songArtist, songTitle, desktop::AssetURLExtension(url), file)) {
        qv::LogWrite(qv_string("quorvane: refused the song's file name ") + file.c_str() + "\n");
        desktop::Trace("export refused " + file);
        CancelImport();
        return;
    }
    char const* folder = *qv::data.OSMusicDir();
    // The documents folder holds no music folder until something is put there.
    mkdir(folder ? folder : "", 0755);
    std::string const target = std::string(folder ? folder : "") + file;
    std::remove(target.c_str());

    assetReader.reset(new desktop::SongReader());
    assetWriter.reset(new desktop::SongWriter());
    if (!assetReader->OpenAsset(url) || !assetReader->startReading() || !assetWriter->Open(target)) {
        desktop::Trace("export failed " + file);
        assetReader.reset();
        assetWriter.reset();  // removes what it had begun
        CancelImport();
        return;
    }
    desktop::Trace("export started " + file);
    sizeimported = 0;
    totalsizetoimport = float(songDuration * 44100.0 * 4.0);
}

void MyViewController::exportPump() {
    std::vector<int16_t> samples;
    while (assetWriter->readyForMoreMediaData()) {
        bool const buffer = assetReader->copyNextSampleBuffer(samples);
        if (buffer && assetWriter->appendSamples(samples)) {
            sizeimported += float(samples.size() * sizeof(int16_t));
            progressView.setProgress(totalsizetoimport > 0 ? sizeimported / totalsizetoimport : 1.0f);
            continue;
        }
        // The song is exhausted (or the file cannot take more): the file is complete only when
        // the reader read it all and every byte was written.
        assetWriter->markAsFinished();
        bool const completed = !buffer && assetReader->status() == desktop::SongReader::kCompleted &&
                               assetWriter->finishWriting();
        assetReader.reset();
        if (!completed) {
            desktop::Trace("export failed");
            assetWriter->cancelWriting();  // removes the partial file
            assetWriter.reset();
            CancelImport();
            return;
        }
        desktop::Trace("export completed " + std::to_string(assetWriter->dataBytes()) + " bytes");
        assetWriter.reset();
        HideStatusViews();
        stopActivity();
        restartaudio = true;
        filetransfered = true;
        ResumeUpdateThread();
        return;
    }
}
