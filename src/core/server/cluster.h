#pragma once

#include <QString>
#include <optional>

#include "core/config/server_settings.h"

// Servers that share a cluster ID and a cluster folder form one cluster:
// characters travel between them. The folder may lie on another machine
// (\\host\share\cluster).

// A server another one can join the cluster of, as the server tab offers it.
struct ClusterChoice {
    QString server_name;
    QString cluster_id;
    QString cluster_dir;
};

// A new ID for a cluster: 16 ASCII letters and digits from the system's
// random source, so two clusters never meet by chance.
QString new_cluster_id();

// Where a new cluster of the servers of `app_dir` keeps its travellers, in
// native separators.
QString default_cluster_dir(const QString& app_dir);

// Whether the settings put the server in a cluster: an ID or a folder is
// filled in (both must be; see cluster_problem).
bool in_cluster(const ServerSettings& settings);

// The cluster folder as the server is told it and as the operator reads it:
// native separators, no separator at the end (the game reads its command
// line itself, and a backslash before the closing quote would hide the quote
// from the C runtime). Empty when the server is in no cluster.
QString cluster_folder(const ServerSettings& settings);

// Why the cluster fields cannot go on the command line, as the tail of
// "无法启动服务器："; nothing when they can or when both are empty. Looks
// at the texts only; the folder's writability is cluster_folder_problem's.
std::optional<QString> cluster_problem(const ServerSettings& settings);

// Creates `folder` when it is missing and writes and removes a small file in
// it; why that failed ("集群文件夹不可写：<folder>：<reason>"), or nothing.
// A network share can take many seconds to answer: never on the UI thread.
std::optional<QString> cluster_folder_problem(const QString& folder);
