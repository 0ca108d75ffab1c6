#include "comm/remote_directory.h"

#include <utility>

bool RemoteNameList::Note(const std::string& name, StatusKind kind, bool live) {
    switch (kind) {
        case StatusKind::kMalformed:
            return false;
        case StatusKind::kCleared:
            return m_names.erase(name) != 0;
        case StatusKind::kOffline:
        case StatusKind::kOnline:
            break;
    }
    const bool online = kind == StatusKind::kOnline;
    const uint64_t activity = live ? ++m_activity : 0;
    const auto found = m_names.find(name);
    if (found != m_names.end()) {
        if (live) found->second.activity = activity;
        if (found->second.online == online) return false;
        found->second.online = online;
        return true;
    }
    if (m_names.size() >= kMaxNames && !MakeRoom(activity, name == m_kept)) return false;
    m_names.emplace(name, Entry{online, activity});
    return true;
}

bool RemoteNameList::MakeRoom(uint64_t activity, bool kept) {
    m_cut = true;
    // Retained statuses come first thing after subscribing, in the broker's order: with the
    // list full of them a retained one makes no room, and no scan is needed to know it.
    if (activity == 0 && !kept) return false;
    auto least = m_names.end();
    for (auto it = m_names.begin(); it != m_names.end(); ++it) {
        if (it->first == m_kept) continue;
        if (least == m_names.end() || it->second.activity < least->second.activity) least = it;
    }
    if (least == m_names.end() || (!kept && least->second.activity >= activity)) return false;
    m_names.erase(least);
    return true;
}

std::vector<RemoteName> RemoteNameList::names() const {
    std::vector<RemoteName> list;
    list.reserve(m_names.size());
    for (const auto& [name, entry] : m_names) list.push_back({name, entry.online});
    return list;
}

RemoteDirectory::~RemoteDirectory() { Stop(); }

bool RemoteDirectory::Start(MqttClientOptions client, Changed changed, std::string& error) {
    Stop();
    {
        MutexLock lock(m_mutex);
        m_subscribed = false;
        m_names.Clear();
        m_malformed = 0;
    }
    m_changed = std::move(changed);
    client.willTopic.clear();
    client.connectAtStart = true;
    client.threadName = "orvane-names";
    // Statuses are a few hundred bytes: nothing larger is sent here (MQTT 5).
    client.maxIncomingBytes = kMaxStatusPacket;
    return m_client.Start(std::move(client), *this, error);
}

void RemoteDirectory::Stop() { m_client.Stop(); }

RemoteDirectory::Listing RemoteDirectory::listing() const {
    Listing listing;
    listing.connection = m_client.status();
    MutexLock lock(m_mutex);
    listing.subscribed = m_subscribed && listing.connection.state == MqttState::kConnected;
    listing.names = m_names.names();
    listing.cut = m_names.cut();
    listing.malformed = m_malformed;
    return listing;
}

void RemoteDirectory::Keep(const std::string& name) {
    MutexLock lock(m_mutex);
    m_names.Keep(name);
}

void RemoteDirectory::OnConnected(MqttClient& client) {
    {
        // The broker sends every retained status again with the new subscription.
        MutexLock lock(m_mutex);
        m_subscribed = false;
        m_names.Clear();
    }
    client.Subscribe(AllStatusTopics());
    if (m_changed) m_changed();
}

void RemoteDirectory::OnDisconnected(MqttClient&) {
    {
        MutexLock lock(m_mutex);
        m_subscribed = false;
    }
    if (m_changed) m_changed();
}

void RemoteDirectory::OnSubscribed(MqttClient&) {
    {
        MutexLock lock(m_mutex);
        m_subscribed = true;
    }
    if (m_changed) m_changed();
}

void RemoteDirectory::OnMessage(MqttClient&, const MqttMessage& message) {
    std::string name;
    std::string state;
    bool changed = false;
    {
        MutexLock lock(m_mutex);
        if (!RemoteNameOfTopic(message.topic, kStatusLeaf, name)) {
            ++m_malformed;
            return;
        }
        const StatusKind kind = ParseStatusPayload(message.payload, message.size, state);
        if (kind == StatusKind::kMalformed) ++m_malformed;
        changed = m_names.Note(name, kind, !message.retained);
    }
    if (changed && m_changed) m_changed();
}

void RemoteDirectory::OnTick(MqttClient&) {
    // The connection's state (an attempt failed, the next one is due) changes without a
    // message: a chooser's line about it follows once a second.
    if (m_changed) m_changed();
}
