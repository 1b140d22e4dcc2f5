# The modules of the two libraries and the modules each may include. This one table drives the
# build (one object target per module, linked into libdaduvoriraz.so or libredevadi.so) and the
# include check (cmake/check_module_includes.cmake) that fails the build on a wrong-way include.
# docs/design/architecture.md explains the layers.
#
#   redevadi_module(<name> LIBRARY <library> PATHS <directory or file>... [DEPENDS <module>...])
#
# PATHS are relative to the source tree; a file belongs to the module with the longest path that
# contains it. A module may include its own headers and those of its DEPENDS, nothing else.
# Every header and source under core/, src/ and include/ must belong to a module.

# ---- Core library (core/): bottom to top ----------------------------------------------------------
# Platform definitions: fixed-width types, booleans, export macros (header-only).
redevadi_module(platform LIBRARY daduvoriraz PATHS core/osapi/osapi_types.h core/osapi/osapi_dll.h)
# Log printers, templates and the per-module log gates.
redevadi_module(log      LIBRARY daduvoriraz PATHS core/log      DEPENDS platform)
# Operating-system layer: heap, threads, semaphores, clocks, activity contexts, libraries.
redevadi_module(osapi    LIBRARY daduvoriraz PATHS core/osapi    DEPENDS platform log)
# Workers, exclusive areas, inline lists and memory, strings, buffer pools, conditions.
redevadi_module(zizo     LIBRARY daduvoriraz PATHS core/zizo     DEPENDS platform log osapi)
# CDR streams, TypeCode records, the interpreter, TypeObjects.
redevadi_module(cdr      LIBRARY daduvoriraz PATHS core/cdr      DEPENDS platform log osapi zizo)
# XML parser, object tree and save context.
redevadi_module(xml      LIBRARY daduvoriraz PATHS core/xml      DEPENDS platform log osapi)
# JSON documents: parser and object tree.
redevadi_module(json     LIBRARY daduvoriraz PATHS core/json     DEPENDS platform log)
# The event thread: timed callbacks of the engine.
redevadi_module(event    LIBRARY daduvoriraz PATHS core/event    DEPENDS platform log osapi)
# Locators, ports, the transport interface and the UDP transports.
redevadi_module(netio    LIBRARY daduvoriraz PATHS core/netio    DEPENDS platform log osapi)
# Compression of serialized samples (zlib, bzip2, LZ4).
redevadi_module(compress LIBRARY daduvoriraz PATHS core/compress DEPENDS platform)
# The file a writer keeps its history in (SQLite).
redevadi_module(store    LIBRARY daduvoriraz PATHS core/store    DEPENDS platform)
# The RTPS engine: wire protocol, participant, writers, readers, reliability, and discovery.
redevadi_module(rtps     LIBRARY daduvoriraz PATHS core/rtps     DEPENDS platform log osapi cdr event netio store)
# The presentation layer (core/dave), in rooms by concern; each room's folder has a README.md.
# Value records, return codes, the log gate, sample information, content-filter type tables.
redevadi_module(dave_common LIBRARY daduvoriraz PATHS core/dave/common DEPENDS platform log osapi)
# Conditions and wait sets.
redevadi_module(dave_condition LIBRARY daduvoriraz PATHS core/dave/condition
                DEPENDS platform osapi zizo dave_common)
# The transport configurator and the builtin transport settings, turned into the engine's.
redevadi_module(dave_transport LIBRARY daduvoriraz PATHS core/dave/transport
                DEPENDS platform log netio rtps dave_common)
# QoS and property records the API library fills, and the table of known property names.
redevadi_module(dave_qos LIBRARY daduvoriraz PATHS core/dave/qos
                DEPENDS platform osapi dave_common dave_transport)
# The seam between the presentation layer's records and the engine's types (C++ only).
redevadi_module(dave_vocabulary LIBRARY daduvoriraz PATHS core/dave/vocabulary
                DEPENDS platform osapi netio rtps dave_common dave_qos)
# Type plug-in records and the interpreted serialization of samples.
redevadi_module(dave_type LIBRARY daduvoriraz PATHS core/dave/type DEPENDS platform cdr)
# The entities: the participant over the engine participant and its database thread; the
# publish-subscribe service with its groups, endpoint tables and status dispatch; topics; readers;
# writers with flow control and writer-side filtering; discovery data, discovery plug-ins, peers and
# liveliness; requests on the service-request channel (topic queries, instance-state recovery,
# locator reachability). They call one another both ways (the participant's private records hold
# the service, whose dispatch calls into readers and writers, which reach back to the participant's
# tables; the participant runs discovery and topics, which reach back to it; readers and writers
# tell topic queries and instance-state recovery of their life, which read them back), so they are
# one module kept in seven rooms.
redevadi_module(dave     LIBRARY daduvoriraz
                PATHS core/dave/participant core/dave/service core/dave/topic core/dave/reader
                      core/dave/writer core/dave/discovery core/dave/request
                DEPENDS platform log osapi zizo cdr event netio rtps compress store
                        dave_common dave_condition dave_transport dave_qos dave_vocabulary dave_type)
# The rooms of `dave` and, of its other rooms, those each may include: an include across rooms
# that a room's USES does not list fails the build like a wrong-way include between modules. The
# rooms include one another both ways in these pairs (the includes that make each cycle):
#   participant <-> service    participant/dave_participant_impl.h takes service/dave_service.h and
#                              dave_group.h; service/dave_service.h takes participant/dave_participant.h,
#                              dave_service.cpp and dave_monitoring.cpp dave_participant_impl.h
#   participant <-> discovery  participant/dave_participant_record.h takes discovery/dave_discovery_plugin_impl.h,
#                              dave_participant_listeners.cpp dave_discovery_data_impl.h,
#                              dave_participant_discovery.cpp dave_peers.h; every discovery/*.cpp takes
#                              participant/dave_participant_impl.h or dave_participant_engine.h
#   participant <-> topic      participant/dave_participant_record.h takes topic/dave_topic_impl.h;
#                              topic/dave_topic_impl.h and dave_topic.cpp take dave_participant_impl.h
#   service <-> reader         service/dave_service.cpp takes reader/dave_reader.h, dave_reader_impl.h;
#                              reader/dave_reader.h takes service/dave_service.h, dave_reader_private.h
#                              service/dave_group.h
#   service <-> writer         service/dave_service.cpp takes writer/dave_writer_impl.h;
#                              writer/dave_writer.h takes service/dave_service.h
#   topic <-> reader           topic/dave_topic.cpp takes reader/dave_reader_impl.h;
#                              reader/dave_reader_private.h takes topic/dave_topic_impl.h
#   topic <-> discovery        topic/dave_topic.cpp takes discovery/dave_discovery_data_impl.h;
#                              discovery/dave_discovery_data.h takes topic/dave_topic.h
#   reader <-> discovery       reader/dave_reader_private.h takes discovery/dave_discovery_data.h and
#                              dave_discovery_data_impl.h; discovery/dave_discovery_data.cpp takes
#                              reader/dave_reader_impl.h
#   reader <-> request         reader/dave_reader_private.h takes request/dave_instance_state_impl.h;
#                              that header takes reader/dave_reader.h, dave_instance_state.cpp
#                              dave_reader_impl.h, dave_topic_query.cpp dave_reader.h
#   writer <-> request         writer/dave_writer_private.h takes request/dave_instance_state_impl.h;
#                              that header takes writer/dave_writer.h, dave_topic_query.cpp
#                              writer/dave_writer_impl.h
# One way only: topic, reader, writer, request -> participant (its private records); topic,
# discovery, request -> service; writer -> topic (the filters compile a topic's expression);
# writer -> reader (the storage settings of dave_reader_checkpoint.h); writer, discovery -> the other
# (announcements); discovery -> request (liveliness asks for locator reachability).
redevadi_room(dave participant PATH core/dave/participant USES service topic discovery)
redevadi_room(dave service     PATH core/dave/service     USES participant reader writer)
redevadi_room(dave topic       PATH core/dave/topic       USES participant service reader discovery)
redevadi_room(dave reader      PATH core/dave/reader      USES participant service topic discovery request)
redevadi_room(dave writer      PATH core/dave/writer      USES participant service topic reader discovery request)
redevadi_room(dave discovery   PATH core/dave/discovery   USES participant service topic reader request)
redevadi_room(dave request     PATH core/dave/request     USES participant service reader writer)
# The security hooks: the library's table of security callbacks, made into the security layer a
# participant keeps (dave_participant_impl.h) and the engine runs; the wire forms of protected
# content. Above the participant, which reaches it only through that layer's interface.
redevadi_module(dave_security LIBRARY daduvoriraz PATHS core/dave/security
                DEPENDS platform log osapi cdr netio rtps store dave_common dave_vocabulary dave)

# ---- API library (src/ and its public headers include/redevadi/): bottom to top --------------------
# The API talks to the engine through the presentation layer (dave and its rooms), never to rtps or
# event, nor to the presentation layer's seam to the engine's types (dave_vocabulary).
set(REDEVADI_API_CORE_DEPENDS platform log osapi zizo cdr xml json netio
    dave_common dave_condition dave_transport dave_qos dave_type dave dave_security)
# Export macros, basic and value types, sequences, strings, the API log, the process globals.
redevadi_module(common   LIBRARY redevadi PATHS src/common include/redevadi/common
                DEPENDS ${REDEVADI_API_CORE_DEPENDS})
# TypeCodes, TypeObjects, the interpreter support, print formats.
redevadi_module(typecode LIBRARY redevadi PATHS src/typecode include/redevadi/typecode
                DEPENDS ${REDEVADI_API_CORE_DEPENDS} common)
# Dynamic data engine: sample layout, member access, values, interpreter callbacks, serialization.
redevadi_module(dynamicdata2 LIBRARY redevadi PATHS src/dynamicdata2 include/redevadi/dynamicdata2
                DEPENDS ${REDEVADI_API_CORE_DEPENDS} common typecode)
# Dynamic data: the public handle and its operations, the formatter, the JSON parser.
redevadi_module(dynamicdata LIBRARY redevadi PATHS src/dynamicdata include/redevadi/dynamicdata
                DEPENDS ${REDEVADI_API_CORE_DEPENDS} common typecode dynamicdata2)
# QoS policies and properties.
redevadi_module(qos      LIBRARY redevadi PATHS src/qos include/redevadi/qos
                DEPENDS ${REDEVADI_API_CORE_DEPENDS} common typecode)
# TypeCodes and type plugins of the built-in infrastructure types.
redevadi_module(builtin  LIBRARY redevadi PATHS src/builtin include/redevadi/builtin
                DEPENDS ${REDEVADI_API_CORE_DEPENDS} common typecode qos dynamicdata)
# Content filters: the SQL filter (scanner, grammar, code generation, evaluator; samples of dynamic
# types are read through their CDR form), the priority filter.
redevadi_module(sqlfilter LIBRARY redevadi PATHS src/sqlfilter include/redevadi/sqlfilter
                DEPENDS ${REDEVADI_API_CORE_DEPENDS} common typecode qos dynamicdata builtin)
# XML configuration: the DDS document, its elements and converters.
redevadi_module(ddsxml   LIBRARY redevadi PATHS src/xml
                DEPENDS ${REDEVADI_API_CORE_DEPENDS} common typecode qos)
# The logger configuration and its output devices, version and build numbers, compliance mask.
redevadi_module(kova_config LIBRARY redevadi PATHS src/kova_config include/redevadi/kova_config
                DEPENDS ${REDEVADI_API_CORE_DEPENDS} common qos)
# Entities, conditions, wait sets and the participant factory; topics and content-filtered topics;
# publishers and data writers; subscribers and data readers. The entities refer to one another both
# ways (a participant creates, enables and deletes its topics and groups; they reach back to their
# participant's tables and defaults), so they are one module kept in four directories.
redevadi_module(domain   LIBRARY redevadi
                PATHS src/domain include/redevadi/domain
                      src/topic include/redevadi/topic
                      src/publication include/redevadi/publication
                      src/subscription include/redevadi/subscription
                DEPENDS ${REDEVADI_API_CORE_DEPENDS} common typecode qos builtin sqlfilter ddsxml kova_config)
# The QoS provider: the profile sources and their order, the loaded documents with their default
# library and profile, the QoS of a profile for each entity kind, the builtin profile names, and
# XML-defined applications (the factory's XML plug-in, which creates entities from a configuration).
# Above the factory and the entities, which reach it through the operations the provider installs
# (domain/dds_c_domain_participant_factory_profiles.h).
redevadi_module(provider LIBRARY redevadi PATHS src/provider include/redevadi/provider
                DEPENDS ${REDEVADI_API_CORE_DEPENDS} common qos builtin ddsxml kova_config domain)
# The security plug-in adapter: loading and checking a plug-in suite, the participant's local security
# state, the forwarders through which the core reaches the plug-ins, the secure builtin channel and
# the security layer a secure participant's core runs. Above the participant, which reaches it
# through the operations the adapter installs (domain/dds_c_domain_participant_trust.h).
redevadi_module(security LIBRARY redevadi PATHS src/security include/redevadi/security
                DEPENDS ${REDEVADI_API_CORE_DEPENDS} common qos builtin domain)
# The monitoring hook: turning monitoring on and off, the resource tree of the monitored entities,
# their metric groups, status events and commands, the monitoring property records. Above the
# entities, which reach it through the operations the hook installs (domain/dds_c_entity_monitoring.h).
redevadi_module(monitoring LIBRARY redevadi PATHS src/monitoring include/redevadi/monitoring
                DEPENDS ${REDEVADI_API_CORE_DEPENDS} common qos kova_config domain provider)
# Transport and discovery plug-in support and the writer-history plug-in registry. Above the
# participant, whose transport configurator reaches it through the operations plug-in support
# installs (domain/dds_c_domain_participant_plugin_support.h).
redevadi_module(plugins LIBRARY redevadi PATHS src/plugins include/redevadi/plugins
                DEPENDS ${REDEVADI_API_CORE_DEPENDS} common qos builtin domain)
# Type supports and typed data writers (and readers) of the builtin data types, over the untyped
# publication and subscription families.
redevadi_module(typed    LIBRARY redevadi PATHS src/typed include/redevadi/typed
                DEPENDS ${REDEVADI_API_CORE_DEPENDS} common qos builtin domain)
# Threads on stacks the library manages, timing utilities.
redevadi_module(kova_utility LIBRARY redevadi PATHS src/kova_utility include/redevadi/kova_utility
                DEPENDS ${REDEVADI_API_CORE_DEPENDS} common qos kova_config domain)
# Type supports of dynamic types: registration data, the type plug-in, registration with participants,
# and the dynamic data reader, writer and sequence.
redevadi_module(dyntype LIBRARY redevadi PATHS src/dyntype include/redevadi/dyntype
                DEPENDS ${REDEVADI_API_CORE_DEPENDS} common typecode dynamicdata2 dynamicdata domain provider typed)
# The umbrella header.
redevadi_module(umbrella LIBRARY redevadi PATHS include/redevadi.h
                DEPENDS common typecode qos builtin sqlfilter domain provider security monitoring plugins dynamicdata2 dynamicdata kova_config kova_utility typed dyntype)
