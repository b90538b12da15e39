/*
 * Keeps one label showing processor and memory use, and fills another once with a folder's size;
 * labels are touched only in the completion callbacks of run_in_background. update_system_info
 * takes a sample and hands it to show, which arms a single-shot timer for the next round, so the
 * rounds of one chain do not overlap. The constructor starts nothing: one call to
 * update_system_info starts the chain, and a second would start another beside it.
 */
#include "ui/monitor/system_readout.h"

#include <QFileInfo>
#include <QTimer>
#include <memory>

#include "core/app/run_in_background.h"
#include "core/monitor/folder_size.h"
#include "core/monitor/format_size.h"

namespace {

SystemReadout::Sampler system_sampler() {
    // Shared with the worker, so a sample still running when the readout
    // goes away does not outlive its meter.
    auto cpu = std::make_shared<CpuUsage>();
    return [cpu] { return SystemUsage{cpu->get_cpu_usage(), get_memory_usage()}; };
}

}  // namespace

SystemReadout::SystemReadout(QLabel* system_info_label, Sampler sampler)
    : QObject(system_info_label),
      label_(system_info_label),
      sampler_(sampler ? std::move(sampler) : system_sampler()) {}

void SystemReadout::update_system_info() {
    run_in_background(
        this,
        [sampler = sampler_]() -> std::optional<SystemUsage> {
            try {
                return sampler();
            } catch (...) {
                // A throw becomes an empty result, so show still runs and arms the timer; without
                // that one failed sample would end the chain.
                return std::nullopt;
            }
        },
        [this](const std::optional<SystemUsage>& usage) { show(usage); });
}

void SystemReadout::show(const std::optional<SystemUsage>& usage) {
    if (usage) label_->setText(system_usage_text(usage->cpu, usage->memory));
    QTimer::singleShot(REFRESH_MS, this, &SystemReadout::update_system_info);
}

void show_steamcmd_size(QLabel* steamcmd_size_label, const QString& steamcmd_path) {
    if (!QFileInfo::exists(steamcmd_path)) return;
    run_in_background(
        steamcmd_size_label, [steamcmd_path] { return get_folder_size(steamcmd_path); },
        [steamcmd_size_label](std::uint64_t size) {
            steamcmd_size_label->setText(QStringLiteral("steamcmd 文件夹大小: ") + format_size(size));
        });
}
